/*
 * Shows which production rows point at one symbol and lets the user change that. The constructor
 * reads the three lists once and builds a menu and link buttons from them; nothing here refreshes
 * these widgets, so changed rows need a new view. An edit takes the rows from the project again,
 * alters that copy with the free functions in SymbolLinks, and goes through send, which turns the
 * whole list into one command. Link buttons and a newly created row pass a ProductionNavigation to
 * the callback.
 */
#include "panels/SymbolLinksView.h"

#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace rivora;

namespace tarvelo {

namespace SymbolLinks {

// The index counts from zero, so equipment is named by its third cell and the other kinds by their
// second.
int nameCell(ProductionListKind kind)
{
    return kind == ProductionListKind::equipment ? 2 : 1;
}

// A missing cell reads as an empty string, so short rows need no length check: an input row
// holding just "3" becomes "3 · Untitled".
QString recordTitle(const ProductionRecord& record, ProductionListKind kind)
{
    const QString first = record.cells.value(0);
    const QString name = record.cells.value(nameCell(kind));
    return (first.isEmpty() ? QStringLiteral("—") : first) + QStringLiteral(" · ") +
           (name.isEmpty() ? QStringLiteral("Untitled") : name);
}

// Works on its own copy of the rows. A row holds one symbol, so a link to a different symbol is
// replaced by this one; an unknown recordID returns the rows unchanged.
QList<ProductionRecord> toggledLink(QList<ProductionRecord> records, const QUuid& recordID,
                                    const QUuid& itemID)
{
    for (ProductionRecord& record : records)
        if (record.id == recordID) {
            if (record.symbolID == itemID)
                record.symbolID.reset();
            else
                record.symbolID = itemID;
            break;
        }
    return records;
}

QList<ProductionRecord> withLinkedRow(QList<ProductionRecord> records, ProductionListKind kind,
                                      const QUuid& itemID, const QString& label)
{
    ProductionRecord record = makeNewRecord(records, kind);
    record.symbolID = itemID;
    const int cell = nameCell(kind);
    // Pads the row until the name cell exists: an equipment row with one cell grows to three, so
    // that index 2 can be written.
    while (record.cells.size() <= cell)
        record.cells.append(QString());
    record.cells[cell] = label;
    // The new row must stay last, because createLinkedRow takes its identifier from the end of the
    // list.
    records.append(record);
    return records;
}

} // namespace SymbolLinks

SymbolLinksView::SymbolLinksView(EditorSession& session, const QUuid& itemID, Navigate onNavigate,
                                 QWidget* parent)
    : QWidget(parent), m_session(session), m_itemID(itemID), m_onNavigate(std::move(onNavigate))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new TarveloSectionLabel(tr("Production Links"), this));

    const RivoraProject& project = m_session.project();
    for (const ProductionListKind kind :
         {ProductionListKind::inputs, ProductionListKind::monitorMixes, ProductionListKind::equipment}) {
        const QList<ProductionRecord> records = makeRecords(project, kind);
        const QString title = productionListTitle(kind);

        auto* header = new QWidget(this);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        auto* titleLabel = new QLabel(header);
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setText(title);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 0.85);
        titleLabel->setFont(bold);
        headerLayout->addWidget(titleLabel);
        headerLayout->addStretch(1);
        auto* menuButton = new QToolButton(header);
        menuButton->setObjectName(title);
        menuButton->setAutoRaise(true);
        menuButton->setIcon(QIcon::fromTheme(QStringLiteral("insert-link")));
        // Without this, an icon theme that lacks the symbol would leave the button blank.
        if (menuButton->icon().isNull()) menuButton->setText(QStringLiteral("+"));
        menuButton->setToolTip(tr("Create, associate, or remove ") + title.toLower() + tr(" links"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(menuButton);
        menu->addAction(tr("Create and Link New Row"), this, [this, kind] { createLinkedRow(kind); });
        menu->addSeparator();
        for (const ProductionRecord& record : records) {
            // The action keeps the row's identifier and not the record, so the row is looked up in
            // the project as it is when the item is chosen.
            QAction* action = menu->addAction(SymbolLinks::recordTitle(record, kind), this,
                                              [this, kind, id = record.id] { toggleLink(kind, id); });
            action->setCheckable(true);
            action->setChecked(record.symbolID == m_itemID);
        }
        menuButton->setMenu(menu);
        headerLayout->addWidget(menuButton);
        layout->addWidget(header);

        bool any = false;
        for (const ProductionRecord& record : records) {
            if (record.symbolID != m_itemID) continue;
            any = true;
            auto* link = new QPushButton(this);
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setText(SymbolLinks::recordTitle(record, kind));
            link->setStyleSheet(
                QStringLiteral("text-align: left; color: %1;").arg(AppTheme::accent().name()));
            connect(link, &QPushButton::clicked, this, [this, kind, id = record.id] { navigate(kind, id); });
            layout->addWidget(link);
        }
        if (!any) {
            auto* none = new QLabel(this);
            none->setTextFormat(Qt::PlainText);
            none->setText(tr("No linked rows"));
            none->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(none);
        }
    }
}

bool SymbolLinksView::send(const QList<ProductionRecord>& records, ProductionListKind kind,
                           const QString& actionName)
{
    // The optional is declared outside the try block and filled inside it. Past the catch it holds
    // a value, because the failing path has already returned.
    std::optional<DocumentCommand> command;
    try {
        command = makeCommand(records, kind);
    } catch (const ProductionEditError& error) {
        m_session.reportFailure(error.userMessage());
        return false;
    }
    return m_session.tryPerform(*command, actionName);
}

void SymbolLinksView::createLinkedRow(ProductionListKind kind)
{
    const RivoraProject& project = m_session.project();
    // The row is named by the label as the plot shows it: a label of any
    // length stays whole in the symbol, and the row gets no more text than
    // the plot draws.
    QString label;
    for (const PlotItem& item : project.items)
        if (item.id == m_itemID) {
            label = item.shownLabel();
            break;
        }
    const QList<ProductionRecord> records =
        SymbolLinks::withLinkedRow(makeRecords(project, kind), kind, m_itemID, label);
    // The identifier and the callback are copied to locals before the command runs, so the
    // navigation below depends on neither the view's members nor the project's new state.
    const QUuid newID = records.last().id;
    const Navigate onNavigate = m_onNavigate;
    // Performing rebuilds the inspector, which deletes this view later.
    if (!send(records, kind, QStringLiteral("Create Linked Row"))) return;
    // A new identifier for each request keeps two requests for the same row distinct.
    if (onNavigate) onNavigate(ProductionNavigation{QUuid::createUuid(), kind, newID, 0});
}

// Starts from the project's present rows instead of those the menu was built from, so edits made
// in between are kept.
void SymbolLinksView::toggleLink(ProductionListKind kind, const QUuid& recordID)
{
    send(SymbolLinks::toggledLink(makeRecords(m_session.project(), kind), recordID, m_itemID), kind,
         QStringLiteral("Edit Symbol Link"));
}

void SymbolLinksView::navigate(ProductionListKind kind, const QUuid& recordID)
{
    if (m_onNavigate) m_onNavigate(ProductionNavigation{QUuid::createUuid(), kind, recordID, 0});
}

} // namespace tarvelo
