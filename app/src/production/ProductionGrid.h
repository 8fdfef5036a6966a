#pragma once

#include "editing/ProductionRecord.h"
#include "editing/ProductionRecords.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>

namespace tarvelo {

// The rows of one production list as a table model: one column per title,
// text cells, the "48V" column as a check box and the "Type" column as a
// choice of monitor type. Edits are handed to the owner; the model shows
// whatever records the owner gives it next.
class ProductionGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using EditHandler = std::function<bool(const QUuid& id, int column, const QString& text)>;

    explicit ProductionGridModel(QList<QString> columns, QObject* parent = nullptr);

    const QList<QString>& columns() const { return m_columns; }
    const QList<ProductionRecord>& records() const { return m_records; }
    // Takes the owner's rows. The same identifiers in the same order update
    // only the rows that differ; any other change resets the model.
    void setRecords(QList<ProductionRecord> records);
    void setEditHandler(EditHandler handler) { m_onEdit = std::move(handler); }
    void setRowsDraggable(bool draggable) { m_rowsDraggable = draggable; }
    // The text the prefix of this grid's drag payloads is made of.
    const QString& dragSession() const { return m_dragSession; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The rows, in list order, that a payload of this grid names.
    QSet<qsizetype> draggedRows(const QMimeData* data) const;

private:
    QList<QString> m_columns;
    QList<ProductionRecord> m_records;
    EditHandler m_onEdit;
    bool m_rowsDraggable = false;
    QString m_dragSession;
};

// The spreadsheet-like table of one production list. It shows the records it
// is given, reports each cell edit and each row drag to its owner, keeps the
// table's selection and the owner's selection in step, and reveals and opens
// a cell for a navigation request.
class ProductionGrid final : public QTableView {
    Q_OBJECT

public:
    // The private type of dragged production rows.
    static QString rowMimeType();
    static constexpr int rowHeight = 29;

    using ReorderHandler = std::function<bool(const QList<ProductionRecord>& records)>;

    explicit ProductionGrid(const QList<QString>& columns, QWidget* parent = nullptr);

    ProductionGridModel& gridModel() { return *m_model; }
    const QList<ProductionRecord>& records() const { return m_model->records(); }

    void setRecords(QList<ProductionRecord> records);
    void setEditHandler(ProductionGridModel::EditHandler handler);
    // Without a handler no row can be dragged.
    void setReorderHandler(ReorderHandler handler);
    // The owner's selection: the rows whose identifiers it holds are selected.
    void setSelectedIDs(const QSet<QUuid>& ids);
    // Scrolls the rows whose identifiers are given into view: all of them
    // when they fit, else the first of them at the top; that row becomes the
    // current one, the selection stays as it is.
    void revealRecords(const QSet<QUuid>& ids);
    // Acted on once per request identifier, as soon as the row exists.
    void setNavigation(const std::optional<ProductionNavigation>& navigation);
    const std::optional<QUuid>& carriedOutNavigationID() const { return m_navigationID; }

    // A drop of `data` from `source` before `row` (the count for the end).
    // Only rows dragged from this very grid are taken.
    bool acceptRowDrop(const QMimeData* data, const QObject* source, int row);
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }

Q_SIGNALS:
    // The user changed the table's selection.
    void selectedIDsChanged(const QSet<QUuid>& ids);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void userSelectionChanged();
    void applySelection();
    void applyNavigation();
    int dropRow(const QPoint& position) const;

    ProductionGridModel* m_model;
    ReorderHandler m_onReorder;
    QSet<QUuid> m_selectedIDs;
    std::optional<ProductionNavigation> m_navigation;
    std::optional<QUuid> m_navigationID;
    bool m_applyingSelection = false;
};

// Edits a text cell with a line field and a "Type" cell with a choice of the
// three monitor types; a stored type outside them is offered as it stands.
class ProductionGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ProductionGridDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The monitor types the "Type" column offers, in this order.
const QList<QString>& monitorTypeChoices();

} // namespace tarvelo
