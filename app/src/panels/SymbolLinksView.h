#pragma once

#include "editing/ProductionRecord.h"
#include "editing/ProductionRecords.h"

#include <QWidget>

#include <functional>

namespace tarvelo {

class EditorSession;

namespace SymbolLinks {

// The cell that names a row: the source, the mix name or the item.
int nameCell(ProductionListKind kind);
// "3 · Kick": the first cell or "—", and the name cell or "Untitled".
QString recordTitle(const ProductionRecord& record, ProductionListKind kind);
// The rows with the chosen row linked to the symbol, or unlinked when it was.
QList<ProductionRecord> toggledLink(QList<ProductionRecord> records, const QUuid& recordID,
                                    const QUuid& itemID);
// The rows with a new row appended, linked to the symbol and named after its label.
QList<ProductionRecord> withLinkedRow(QList<ProductionRecord> records, ProductionListKind kind,
                                      const QUuid& itemID, const QString& label);

} // namespace SymbolLinks

// The production rows linked to one symbol, in the three lists, with a menu
// per list to link, unlink or create a linked row. A refused edit shows the
// reason in the window's alert.
class SymbolLinksView final : public QWidget {
    Q_OBJECT

public:
    using Navigate = std::function<void(const ProductionNavigation&)>;
    SymbolLinksView(EditorSession& session, const QUuid& itemID, Navigate onNavigate,
                    QWidget* parent = nullptr);

    void createLinkedRow(ProductionListKind kind);
    void toggleLink(ProductionListKind kind, const QUuid& recordID);
    void navigate(ProductionListKind kind, const QUuid& recordID);

private:
    // Turns the rows into a command and performs it; reports a refusal.
    bool send(const QList<ProductionRecord>& records, ProductionListKind kind, const QString& actionName);

    EditorSession& m_session;
    QUuid m_itemID;
    Navigate m_onNavigate;
};

} // namespace tarvelo
