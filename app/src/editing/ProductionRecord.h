#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tarvelo {

// One row of a production list (inputs, monitor mixes or equipment) as text:
// the record's identifier, one text per column and the linked symbol.
struct ProductionRecord {
    QUuid id;
    QList<QString> cells;
    std::optional<QUuid> symbolID;

    bool operator==(const ProductionRecord&) const = default;
};

} // namespace tarvelo
