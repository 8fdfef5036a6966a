#pragma once

#include "editing/ProductionRecord.h"

#include <RivoraCore/PlotItem.h>

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tarvelo {

// The order of rows being worked out in the reorder sheet. Changes nothing
// until the sheet applies it.
class RecordOrderDraft final : public QObject {
    Q_OBJECT

public:
    explicit RecordOrderDraft(QList<ProductionRecord> rows, QObject* parent = nullptr);

    const QList<ProductionRecord>& rows() const { return m_rows; }
    const QString& sessionID() const { return m_sessionID; }
    // The drag payload of a row of this draft.
    QString payload(const QUuid& id) const;

    // Swaps the row with its neighbour `offset` places away, when there is one.
    void move(const QUuid& id, int offset);
    // A dropped payload onto the row `targetID`: the dragged row takes the
    // target's place. Returns whether the order changed.
    bool receive(const QString& payload, const QUuid& targetID);

Q_SIGNALS:
    void rowsChanged();

private:
    QList<ProductionRecord> m_rows;
    QString m_sessionID;
};

// The reorder sheet: rows dragged into a new order, or moved a step at a
// time from their context menu, applied at once.
class ReorderRecordsView final : public QDialog {
    Q_OBJECT

public:
    ReorderRecordsView(const QString& title, QList<QString> columns, QList<ProductionRecord> rows,
                       std::function<void(const QList<ProductionRecord>&)> onApply,
                       QWidget* parent = nullptr);

    RecordOrderDraft& draft() { return *m_draft; }
    QListWidget* list() const { return m_list; }
    // The context menu of a row, "Move Up" then "Move Down".
    QMenu* makeContextMenu(const QUuid& id, QWidget* parent);
    // The label an entry shows: the item for equipment, else the second cell.
    static QString entryLabel(const QList<QString>& columns, const ProductionRecord& record);

private:
    void rebuild();

    QList<QString> m_columns;
    RecordOrderDraft* m_draft;
    QListWidget* m_list;
};

// The sheet that links the selected rows to one stage symbol or removes
// their link. It only reports the choice.
class SymbolPickerView final : public QDialog {
    Q_OBJECT

public:
    SymbolPickerView(QList<rivora::PlotItem> items, std::function<void(const std::optional<QUuid>&)> onChoose,
                     QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The identifiers of the listed symbols, in order.
    QList<QUuid> listedIDs() const;
    QListWidget* list() const { return m_list; }
    // What a row names: the label, or "Unlabelled" and the kind.
    static QString rowTitle(const rivora::PlotItem& item);
    static bool matches(const rivora::PlotItem& item, const QString& search);

private:
    void filter();

    QList<rivora::PlotItem> m_items;
    QLineEdit* m_search;
    QListWidget* m_list;
};

// Sets one column of every selected row to one value.
class BulkEditSheet final : public QDialog {
    Q_OBJECT

public:
    BulkEditSheet(const QList<QString>& columns, qsizetype selectedCount, int column, const QString& value,
                  QWidget* parent = nullptr);

    QComboBox* columnChoice() const { return m_column; }
    QLineEdit* valueField() const { return m_value; }
    QLabel* hintLabel() const { return m_hint; }
    static QString hint(const QList<QString>& columns, int column);

Q_SIGNALS:
    void columnChanged(int column);
    void valueChanged(const QString& value);
    void applyRequested();

private:
    QList<QString> m_columns;
    QComboBox* m_column;
    QLineEdit* m_value;
    QLabel* m_hint;
};

// Shows pasted rows before they are appended.
class PastePreviewSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int shownRows = 30;

    PastePreviewSheet(const QString& listTitle, const QList<QString>& columns,
                      const QList<ProductionRecord>& rows, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QPlainTextEdit* rowsText() const { return m_text; }

Q_SIGNALS:
    void appendRequested();

private:
    QLabel* m_title;
    QPlainTextEdit* m_text;
};

// A sheet's bold title.
QLabel* sheetTitle(const QString& text, QWidget* parent);

} // namespace tarvelo
