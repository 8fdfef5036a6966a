#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace rivora {
class StageCanvasProxy;
class StageCanvasView;
} // namespace rivora

namespace tarvelo {

class CanvasControlBar;
class EditorNavigation;
class EditorSession;
class SelectionOverlay;

// The stage canvas of an editor window with the controls that float over its
// bottom corners. Its edits go to the session and it shows the session's
// project, selection, zoom and grid locking; a double-clicked symbol goes
// through the navigation.
class EditorCanvas final : public QWidget {
    Q_OBJECT

public:
    EditorCanvas(EditorSession& session, EditorNavigation& navigation, QWidget* parent = nullptr);
    ~EditorCanvas() override;

    rivora::StageCanvasView& view() { return *m_canvas; }
    const rivora::StageCanvasProxy& proxy() const { return *m_proxy; }
    CanvasControlBar& controls() { return *m_controls; }
    SelectionOverlay& selectionOverlay() { return *m_selectionOverlay; }

    // Gives the keyboard to the canvas.
    void focusCanvas();

    // Makes the panel shown over the canvas while the project has no symbol;
    // none shows nothing there.
    void setEmptyStageHintFactory(std::function<QWidget*()> factory);
    // The align and group actions shown over the canvas while several symbols
    // are selected; the canvas takes the view over.
    void setSelectionActionsView(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncProject();
    void syncOverlays();
    void layoutOverlays();

    EditorSession& m_session;
    std::shared_ptr<rivora::StageCanvasProxy> m_proxy;
    rivora::StageCanvasView* m_canvas;
    CanvasControlBar* m_controls;
    SelectionOverlay* m_selectionOverlay;
    std::function<QWidget*()> m_emptyStageHintFactory;
};

} // namespace tarvelo
