#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>
#include <RivoraCore/PlotItem.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace rivora::SymbolCatalog {

// Every built-in symbol in display order: the base symbols, the generated
// families, then the new records of the expansion resource. Assembled once.
const QList<SymbolDescriptor>& builtIn();

// The identifiers of all built-in symbols (in canonical composed form).
const QSet<QString>& knownAssetIDs();

// The first built-in symbol with this identifier; nothing for custom images
// and unknown identifiers. Comparison is case-sensitive.
std::optional<SymbolDescriptor> descriptor(const QString& id);

// The items that turn when the audience moves from one side to another,
// already turned, in input order. Items that keep their rotation (custom
// images, unknown identifiers, symbols that do not face the audience) are
// left out; the caller replaces the returned items by identifier.
QList<PlotItem> reorientedItems(const QList<PlotItem>& items, AudienceEdge from, AudienceEdge to);

} // namespace rivora::SymbolCatalog
