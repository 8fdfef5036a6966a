#pragma once

// The side panel of the 3D preview: the numbered items of the scene, the
// entry in focus, hover and selection by row, following the 3D view.

#include <QWidget>

class QLabel;
class QListWidget;

namespace tarvelo {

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void refreshFocus();
    void scrollToSelection();
    void fitFocusLine();

    Stage3DPreviewController& m_controller;
    QLabel* m_focus = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    int m_focusedRow = -1; // the row with the tint
    // A row clicked selects its entry where the pointer is: the list stays put.
    bool m_clickingRow = false;
};

} // namespace tarvelo
