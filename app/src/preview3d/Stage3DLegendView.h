#pragma once

// The side panel of the 3D preview: the numbered items of the scene, the
// entry in focus, hover and selection by row, following the 3D view.

#include <QPoint>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;

namespace tarvelo {

class LegendRowDelegate;
class Stage3DPreviewController;

class Stage3DLegendView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 240;
    // The most lines the focus line shows, and the height it always takes.
    static constexpr int focusLines = 4;

    explicit Stage3DLegendView(Stage3DPreviewController& controller, QWidget* parent = nullptr);

    QListWidget& list() { return *m_list; }
    QLabel& focusLine() { return *m_focus; }
    QLabel& emptyNote() { return *m_empty; }
    // The row drawn with the tint, or -1.
    int tintedRow() const { return m_focusedRow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    // The row of the entry with that id, or -1.
    int rowOf(std::optional<QUuid> id) const;
    void refreshFocus();
    void scrollToSelection();
    void fitFocusLine();
    // The row under the pointer, resting at `point` of the list's viewport,
    // becomes the hover target.
    void hoverAt(QPoint point);
    void repaintRow(int row);

    Stage3DPreviewController& m_controller;
    QLabel* m_focus = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    LegendRowDelegate* m_rows = nullptr;
    int m_focusedRow = -1; // the row with the tint
    // Where the pointer rests in the list, while it is there: rows scrolled
    // under it are pointed at as well.
    std::optional<QPoint> m_pointer;
};

} // namespace tarvelo
