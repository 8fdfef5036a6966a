#pragma once

#include "editing/ProductionRecords.h"
#include "production/ProductionSheets.h"

#include <RivoraCore/RivoraProject.h>

#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QAction;

namespace tarvelo {

class ProductionGrid;
class TarveloEmptyState;

// What the production views need of their window.
struct ProductionHooks {
    // The document's project at the moment of the call.
    std::function<const rivora::RivoraProject&()> currentProject;
    // Performs the command as one undo step under the action name; returns
    // whether the window accepted it.
    std::function<bool(const rivora::DocumentCommand&, const QString&)> onCommand;
    // Asks the window to select a plot item.
    std::function<void(const std::optional<QUuid>&)> onSelectRelated;
};

// Rows pending in a sheet: pasted rows before they are appended, or the rows
// handed to the reorder sheet.
struct PastePreview {
    QUuid id;
    QList<ProductionRecord> rows;
};

// Edits one production list as rows of text: a toolbar, the grid or an
// empty state, an alert and four sheets. Every change builds the whole new
// list and goes to the window as one named command.
class ProductionRecordsEditor final : public QWidget {
    Q_OBJECT

public:
    ProductionRecordsEditor(ProductionListKind kind, ProductionHooks hooks, QWidget* parent = nullptr);
    ~ProductionRecordsEditor() override;

    ProductionListKind kind() const { return m_kind; }
    // The symbols offered for links.
    void setItems(const QList<rivora::PlotItem>& items) { m_items = items; }
    // Reads the current project again; to be called after every change of it.
    void refresh();
    void setNavigation(const std::optional<ProductionNavigation>& navigation);

    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(const QSet<QUuid>& selection);
    const std::optional<QString>& error() const { return m_error; }
    int bulkColumn() const { return m_bulkColumn; }
    const QString& bulkValue() const { return m_bulkValue; }

    // Operations of the toolbar, the Rows menu, the grid and the sheets.
    void addRow();
    void pasteRows();
    bool appendPastedRows(const PastePreview& preview);
    void duplicateSelectedRows();
    void copySelectedRows();
    void renumberRows();
    void deleteSelectedRows();
    bool editCell(const QUuid& id, int column, const QString& text);
    bool reorderRows(const QList<ProductionRecord>& rows);
    void applyOrder(const QList<ProductionRecord>& rows);
    void chooseSymbol(const std::optional<QUuid>& symbolID);
    void openReorderSheet();
    void openSymbolPicker();
    void openBulkEdit();
    void applyBulkEdit();
    void showSymbol();

    ProductionGrid* grid() const { return m_grid; }
    ReorderRecordsView* reorderSheet() const { return m_reorderSheet; }
    SymbolPickerView* symbolPicker() const { return m_symbolPicker; }
    BulkEditSheet* bulkEditSheet() const { return m_bulkSheet; }
    PastePreviewSheet* pastePreviewSheet() const { return m_pasteSheet; }
    QMessageBox* alert() const { return m_alert; }
    QAction* action(const QString& objectName) const;

private:
    QList<ProductionRecord> currentRows() const;
    // Validates the rows and hands their command to the window. True when the
    // list now holds them (also when it already did).
    bool commit(const QList<ProductionRecord>& rows, const QString& actionName,
                const QList<ProductionRecord>& current);
    void showError(const QString& message);
    void endCellEditing();
    void updateControls();
    void closeSheet(QPointer<QWidget> sheet);

    ProductionListKind m_kind;
    ProductionHooks m_hooks;
    QList<rivora::PlotItem> m_items;
    QSet<QUuid> m_selection;
    std::optional<QString> m_error;
    int m_bulkColumn = 1;
    QString m_bulkValue;
    std::optional<ProductionNavigation> m_navigation;
    std::optional<QList<QUuid>> m_shownIDs;
    std::optional<QUuid> m_linkedSymbol;

    ProductionGrid* m_grid;
    TarveloEmptyState* m_emptyState;
    QStackedWidget* m_content;
    QLabel* m_status;
    QToolButton* m_showSymbol;
    QPointer<ReorderRecordsView> m_reorderSheet;
    QPointer<SymbolPickerView> m_symbolPicker;
    QPointer<BulkEditSheet> m_bulkSheet;
    QPointer<PastePreviewSheet> m_pasteSheet;
    std::optional<PastePreview> m_pastePreview;
    QPointer<QMessageBox> m_alert;
};

// An icon for one of the symbol names the production views use.
QIcon productionSymbol(const QString& name);

} // namespace tarvelo
