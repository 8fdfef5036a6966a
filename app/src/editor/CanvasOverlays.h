#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace tarvelo {

// The small drawn glyphs of the canvas overlays, in one colour.
enum class OverlayGlyph { gridFilled, gridOutline, minus, plus, cursorRays, selectionPin };
QPixmap overlayGlyph(OverlayGlyph glyph, int side, const QColor& color, qreal devicePixelRatio);

// The bar over the bottom-leading corner of the canvas: the grid-locking
// switch, then zoom out, the zoom read-out (which zooms to fit) and zoom in.
class CanvasControlBar final : public QWidget {
    Q_OBJECT

public:
    explicit CanvasControlBar(QWidget* parent = nullptr);

    // Shows the state; emits nothing.
    void setGridLockingEnabled(bool enabled);
    void setZoom(qreal zoom);

    QToolButton* gridLockingButton() const { return m_grid; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomToFitButton() const { return m_zoomToFit; }
    QToolButton* zoomInButton() const { return m_zoomIn; }

Q_SIGNALS:
    void gridLockingToggled();
    void zoomOutRequested();
    void zoomToFitRequested();
    void zoomInRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_grid;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomToFit;
    QToolButton* m_zoomIn;
    bool m_gridLocking = true;
};

// The bottom-trailing corner of the canvas: with fewer than two symbols
// selected a pill that says what is selected (nothing at all while the
// project has no symbols); with two or more the selection actions placed with
// `setSelectionActions`.
class SelectionOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumPillWidth = 230;

    explicit SelectionOverlay(QWidget* parent = nullptr);

    void setState(qsizetype selectedCount, bool projectHasSymbols);
    // The view shown for several selected symbols; the overlay takes it over
    // and deletes the one it replaces.
    void setSelectionActions(QWidget* view);

    // The text the pill shows; empty while it shows none.
    QString statusText() const;
    bool isPillShown() const;
    bool areSelectionActionsShown() const;
    QWidget* pill() const { return m_pill; }

    // Width available to the overlay; a narrower room shows the glyph alone.
    void setAvailableWidth(int width);

private:
    void refresh();

    QWidget* m_pill;
    QLabel* m_pillGlyph;
    QLabel* m_pillText;
    QWidget* m_actionsFrame;
    QPointer<QWidget> m_actions;
    qsizetype m_count = 0;
    bool m_hasSymbols = false;
    int m_availableWidth = maximumPillWidth;
};

} // namespace tarvelo
