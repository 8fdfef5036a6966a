/*
 * Lays out the 3D window around one controller: buttons and menus call the controller, and its
 * signals come back to refresh functions that read its state anew. Project changes in the session
 * go to the controller's update(), which may build the scene in the background while a progress
 * page covers the view. An export goes from requestExport() to runExport(), directly when the full
 * frame is on screen and otherwise through m_pendingExport, which runPendingExport() picks up
 * later. From there capture() has the image made and hands it to a callback that saves it, copies
 * it or opens the PDF sheet. Closing goes through done(), which drops both the waiting export and
 * the capture.
 */
#include "preview3d/Stage3DPreviewView.h"

#include "editing/StartFolder.h"
#include "preview3d/Stage3DLegendView.h"
#include "preview3d/Stage3DOrbitView.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewRules.h"
#include "theme/FailureAlert.h"

#include "session/EditorSession.h"

#include <RivoraDocument/RivoraDocument.h>
#include <RivoraExport/RivoraExportPanel.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvelo {

using rivora::Stage3DSnapshot::SnapshotError;

namespace {

QFrame* divider(QWidget* parent, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Both the buttons and the waiting note in refreshDrawingStatus() take their wording from here, so
// the note names an export exactly as its button does.
QString exportTitle(Stage3DPreviewView::Export what)
{
    switch (what) {
    case Stage3DPreviewView::Export::png:
        return Stage3DPreviewView::tr("Save PNG…");
    case Stage3DPreviewView::Export::share:
        return Stage3DPreviewView::tr("Copy Share Image");
    case Stage3DPreviewView::Export::pdf:
        return Stage3DPreviewView::tr("PDF + 3D…");
    }
    return {};
}

} // namespace

// The order matters: widgets first, then the connections that refresh them, and the first update()
// last, since the signals it causes reach functions that use nearly all of these widgets.
Stage3DPreviewView::Stage3DPreviewView(EditorSession& session, PDFExportFactory makePDFExport,
                                       QWidget* parent)
    : QDialog(parent), m_session(session), m_controller(new Stage3DPreviewController(this)),
      m_makePDFExport(std::move(makePDFExport))
{
    setWindowTitle(tr("3D View"));
    // The parent's screen is preferred, so that the fixed size suits the monitor the window opens
    // on. With no screen at all, windowSize() falls back to its full size.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    setFixedSize(
        preview3d::windowSize(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Toolbar row.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 16, 16, 16);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(3);
    auto* heading = new QLabel(tr("3D View"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* title = new QLabel(session.project().metadata.title, this);
    title->setForegroundRole(QPalette::PlaceholderText);
    titleBlock->addWidget(heading);
    titleBlock->addWidget(title);
    toolbar->addLayout(titleBlock);
    toolbar->addStretch(1);
    m_viewpointButton = new QToolButton(this);
    m_viewpointButton->setPopupMode(QToolButton::InstantPopup);
    m_viewpointButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* viewpointMenu = new QMenu(m_viewpointButton);
    // The raw value serves as the menu text here and as the button text in
    // refreshViewpointLabel(). Choosing an entry only tells the controller; the button changes
    // when viewpointChanged comes back.
    for (const auto viewpoint : rivora::Stage3DCamera::allViewpoints) {
        viewpointMenu->addAction(rivora::Stage3DCamera::rawValue(viewpoint), this,
                                 [this, viewpoint] { m_controller->chooseViewpoint(viewpoint); });
    }
    m_viewpointButton->setMenu(viewpointMenu);
    toolbar->addWidget(m_viewpointButton);
    m_markers = new QCheckBox(tr("Markers"), this);
    // Set before toggled is connected, so this does not call the controller. It has to agree with
    // the controller's own start values: markers shown, grid hidden.
    m_markers->setChecked(true);
    m_grid = new QCheckBox(tr("Grid"), this);
    toolbar->addWidget(m_markers);
    toolbar->addWidget(m_grid);
    // Captures the local toolbar by reference, so it must not be kept beyond the constructor. The
    // button is returned so that a caller can add to it, as the reset button does with an
    // accessible name for its symbol.
    const auto addToolButton = [&](const QString& text, const QString& help, auto action) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(help);
        connect(button, &QToolButton::clicked, this, action);
        toolbar->addWidget(button);
        return button;
    };
    addToolButton(QStringLiteral("↺"), tr("Reset camera (R)"), [this] {
        m_controller->resetCamera();
    })->setAccessibleName(tr("Reset Camera"));
    addToolButton(QStringLiteral("+"), tr("Zoom in"),
                  [this] { m_controller->zoom(preview3d::zoomInButtonFactor); });
    addToolButton(QStringLiteral("−"), tr("Zoom out"),
                  [this] { m_controller->zoom(preview3d::zoomOutButtonFactor); });
    root->addLayout(toolbar);
    root->addWidget(divider(this, QFrame::HLine));

    // Stage area: the view, or the progress of a scene being built.
    auto* stage = new QHBoxLayout;
    stage->setSpacing(0);
    m_stagePages = new QStackedWidget(this);
    // Either branch adds exactly one page, so the view or the message is page 0 and the build
    // progress page 1. refreshBuildProgress() switches by these indexes.
    if (rivora::Stage3DSnapshot::isRenderingAvailable()) {
        m_orbitView = new Stage3DOrbitView(m_controller, this);
        m_stagePages->addWidget(m_orbitView);
    } else {
        auto* message = new QLabel(Stage3DOrbitView::unavailableMessage, this);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setObjectName(QStringLiteral("openGLUnavailable"));
        m_stagePages->addWidget(message);
    }
    m_buildPage = new QWidget(m_stagePages);
    m_buildPage->setObjectName(QStringLiteral("sceneBuildProgress"));
    {
        auto* column = new QVBoxLayout(m_buildPage);
        column->addStretch(1);
        auto* note = new QLabel(buildingNote, m_buildPage);
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note);
        m_buildProgress = new QProgressBar(m_buildPage);
        m_buildProgress->setFixedWidth(320);
        m_buildProgress->setFormat(tr("%v of %m items"));
        column->addWidget(m_buildProgress, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    m_stagePages->addWidget(m_buildPage);
    stage->addWidget(m_stagePages, 1);
    auto* legendDivider = divider(this, QFrame::VLine);
    stage->addWidget(legendDivider);
    m_legend = new Stage3DLegendView(*m_controller, this);
    stage->addWidget(m_legend);
    root->addLayout(stage, 1);
    root->addWidget(divider(this, QFrame::HLine));

    // Status row.
    auto* status = new QHBoxLayout;
    status->setContentsMargins(18, 10, 18, 10);
    auto* hint = new QLabel(tr("Drag to orbit · Scroll to zoom"), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    status->addWidget(hint);
    status->addSpacing(16);
    m_drawingStatus = new QLabel(this);
    m_drawingStatus->setObjectName(QStringLiteral("drawingStatus"));
    status->addWidget(m_drawingStatus);
    status->addStretch(1);
    m_statusButton = new QToolButton(this);
    m_statusButton->setAutoRaise(true);
    connect(m_statusButton, &QToolButton::clicked, this, &Stage3DPreviewView::showAbout);
    status->addWidget(m_statusButton);
    root->addLayout(status);
    root->addWidget(divider(this, QFrame::HLine));

    // Action row.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 16, 16, 16);
    auto* back = new QPushButton(tr("Back to 2D"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take the Return key. Turning it off here and on the other two leaves Return to
    // Save PNG.
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(back);
    actions->addStretch(1);
    m_shareStatus = new QLabel(this);
    m_shareStatus->setForegroundRole(QPalette::PlaceholderText);
    actions->addWidget(m_shareStatus);
    m_copyButton = new QPushButton(exportTitle(Export::share), this);
    m_copyButton->setToolTip(
        tr("Copies the current 3D view as a PNG image with a small Tarvelo link. Paste it "
           "into a message or post."));
    m_copyButton->setAutoDefault(false);
    connect(m_copyButton, &QPushButton::clicked, this, [this] { requestExport(Export::share); });
    actions->addWidget(m_copyButton);
    m_pdfButton = new QPushButton(exportTitle(Export::pdf), this);
    m_pdfButton->setAutoDefault(false);
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { requestExport(Export::pdf); });
    actions->addWidget(m_pdfButton);
    m_saveButton = new QPushButton(exportTitle(Export::png), this);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { requestExport(Export::png); });
    actions->addWidget(m_saveButton);
    root->addLayout(actions);

    askSavePath = [this](const QString& suggested) {
        // The export panel of the plot images: PNG only, ".png" added to a
        // name typed without it.
        try {
            return rivora::RivoraExportPanel::chooseSavePath(suggested, rivora::ExportContentType::png, this,
                                                             startFolder(QStandardPaths::PicturesLocation));
        } catch (const rivora::RivoraExportError&) { // dismissed
            // An empty path stands for a dismissed panel; saveImage() then writes nothing and
            // shows no error.
            return QString();
        }
    };
    showError = [this](const QString& message) {
        const std::unique_ptr<QMessageBox> alert(makeFailureAlert(this, errorTitle, message));
        alert->exec();
    };

    // The legend explains the numbered markers, so it and the divider beside it come and go with
    // them.
    connect(m_markers, &QCheckBox::toggled, this, [this, legendDivider](bool visible) {
        m_controller->setLabelsVisible(visible);
        m_legend->setVisible(visible);
        legendDivider->setVisible(visible);
    });
    connect(m_grid, &QCheckBox::toggled, m_controller, &Stage3DPreviewController::setGridVisible);
    connect(m_controller, &Stage3DPreviewController::viewpointChanged, this,
            &Stage3DPreviewView::refreshViewpointLabel);
    connect(m_controller, &Stage3DPreviewController::fallbackCountChanged, this,
            &Stage3DPreviewView::refreshStatus);
    connect(m_controller, &Stage3DPreviewController::modelChanged, this,
            &Stage3DPreviewView::refreshExportButtons);
    connect(m_controller, &Stage3DPreviewController::buildingChanged, this,
            &Stage3DPreviewView::refreshBuildProgress);
    connect(m_controller, &Stage3DPreviewController::buildProgressChanged, this,
            &Stage3DPreviewView::refreshBuildProgress);
    connect(m_controller, &Stage3DPreviewController::capturingChanged, this,
            &Stage3DPreviewView::refreshExportButtons);
    connect(m_controller, &Stage3DPreviewController::modelChanged, this,
            &Stage3DPreviewView::refreshDrawingStatus);
    if (m_orbitView) {
        connect(m_orbitView, &Stage3DOrbitView::stillFrameChanged, this,
                &Stage3DPreviewView::refreshDrawingStatus);
        connect(m_orbitView, &Stage3DOrbitView::stillPieceDrawn, this,
                &Stage3DPreviewView::refreshDrawingStatus);
        // This is the moment a waiting export becomes possible: isFrameReady() can turn true here,
        // once the full frame is on screen.
        connect(m_orbitView, &Stage3DOrbitView::stillFrameShown, this, [this] {
            refreshDrawingStatus();
            runPendingExport();
        });
    }
    // The title label is a local of the constructor, captured by pointer. It is a child of this
    // window, which is also the connection's context, so it is there for as long as the window
    // takes the signal.
    connect(&m_session, &EditorSession::projectChanged, this, [this, title] {
        m_controller->update(m_session.project(), m_session.embeddedAssets());
        title->setText(m_session.project().metadata.title);
    });
    // The signals tell only of changes, so the starting texts and button states are fetched once
    // by hand.
    refreshViewpointLabel();
    refreshStatus();
    refreshExportButtons();
    // Has to follow the connections above: a small plot's scene is built within this call, and a
    // signal sent before they exist would be lost.
    m_controller->update(m_session.project(), m_session.embeddedAssets());
    // Picks the right page in either case, whether update() has just installed a scene or has
    // started a background build.
    refreshBuildProgress();
}

// Deleting a child also unlinks it from this window, so each search finds the next one and the
// loop ends when no widget is left. The controller is a QObject but no widget: the search passes
// it by, and QObject's destructor deletes it afterwards.
Stage3DPreviewView::~Stage3DPreviewView()
{
    // The views use the controller to their end, so they go before it (the
    // window's own teardown would take its children in the order made).
    while (QWidget* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

// Back to 2D, Escape and a rejected export note arrive here through reject(). The waiting export
// and the capture are dropped before the dialog closes, so no save panel, error or PDF sheet comes
// up for a window already gone.
void Stage3DPreviewView::done(int result)
{
    m_pendingExport.reset();
    m_controller->dropCapture();
    delete m_exportNote;
    refreshExportButtons();
    refreshDrawingStatus();
    QDialog::done(result);
}

Stage3DOrbitView* Stage3DPreviewView::orbitView() const
{
    return m_orbitView;
}

// open() returns at once and blocks input only to the parent window. The view deletes itself when
// it closes, so the returned pointer must not be used after that.
Stage3DPreviewView* Stage3DPreviewView::present(EditorSession& session, PDFExportFactory makePDFExport,
                                                QWidget* parent)
{
    auto* view = new Stage3DPreviewView(session, std::move(makePDFExport), parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::WindowModal);
    view->open();
    return view;
}

void Stage3DPreviewView::refreshViewpointLabel()
{
    // There is no viewpoint once the user has orbited away from the named ones.
    const auto viewpoint = m_controller->viewpoint();
    m_viewpointButton->setText(viewpoint ? rivora::Stage3DCamera::rawValue(*viewpoint) : tr("Custom view"));
}

void Stage3DPreviewView::refreshStatus()
{
    // A count of 0 shows the general note on heights; a count of 3 shows "3 schematic tiles".
    const int count = m_controller->fallbackCount();
    m_statusButton->setText(
        (count < 1 ? tr("Illustrative heights") : QString::number(count) + tr(" schematic tiles")));
}

void Stage3DPreviewView::refreshBuildProgress()
{
    const bool building = m_controller->isBuilding();
    if (building) {
        // The range goes first, because a progress bar ignores a value outside its current range.
        // With 500 items to build, a value of 300 would be lost on a bar still at its default of 0
        // to 100.
        m_buildProgress->setRange(0, int(m_controller->buildItems()));
        m_buildProgress->setValue(int(m_controller->builtItems()));
    }
    m_stagePages->setCurrentIndex(building ? 1 : 0);
    refreshExportButtons();
    refreshDrawingStatus();
    // Without a view to draw it, the built scene is all there is to wait for.
    if (!m_orbitView) runPendingExport();
}

void Stage3DPreviewView::refreshExportButtons()
{
    // An export shows the scene of the current project, not one still being
    // built: asked for meanwhile, it waits for that scene's full frame.
    const bool available =
        (m_controller->model() != nullptr || m_controller->isBuilding()) && !m_controller->isCapturing();
    m_copyButton->setEnabled(available);
    // Without a factory for the PDF sheet this button stays disabled, whatever the scene's state.
    m_pdfButton->setEnabled(available && m_makePDFExport);
    m_saveButton->setEnabled(available);
    // The picture being exported stays as it is until the image is made.
    m_markers->setEnabled(!m_controller->isCapturing());
    m_grid->setEnabled(!m_controller->isCapturing());
    // The buttons stay enabled while an export only waits, so pressing another one moves the wait
    // to it. Setting all three texts each time also gives the earlier button its own title back.
    for (const Export what : {Export::png, Export::share, Export::pdf})
        exportButton(what)->setText(m_pendingExport == what ? waitingButtonText : exportTitle(what));
}

QPushButton* Stage3DPreviewView::exportButton(Export what) const
{
    switch (what) {
    case Export::png:
        return m_saveButton;
    case Export::share:
        return m_copyButton;
    case Export::pdf:
        return m_pdfButton;
    }
    return m_saveButton;
}

bool Stage3DPreviewView::isFrameReady() const
{
    // During a background build model() can still be the scene of the previous project, so having
    // a model is not enough: exporting then would show outdated content.
    if (!m_controller->model() || m_controller->isBuilding()) return false;
    // Where the view cannot draw, the capture says so itself.
    return !m_orbitView || !m_orbitView->isRenderingAvailable() || m_orbitView->isStillFrameShown();
}

// A waiting export takes precedence over the plain drawing percentage. The text is empty when the
// frame is ready, and also during a build, when the progress page already tells how far it is.
void Stage3DPreviewView::refreshDrawingStatus()
{
    QString text;
    if (m_pendingExport) {
        text = waitingNote.arg(exportTitle(*m_pendingExport));
    } else if (m_orbitView && m_controller->model() && !m_controller->isBuilding() && !isFrameReady()) {
        // The progress is a fraction, so 0.42 reads as 42.
        text = drawingNote.arg(qRound(100 * m_orbitView->stillFrameProgress()));
    }
    // This runs for each piece of the frame drawn, often with the same rounded percentage; the
    // label is touched only when its text really changes.
    if (m_drawingStatus->text() != text) m_drawingStatus->setText(text);
}

bool Stage3DPreviewView::isExporting() const
{
    return m_controller->isCapturing();
}

QProgressDialog* Stage3DPreviewView::exportNote() const
{
    return m_exportNote;
}

// Runs the export now or leaves a note of it in m_pendingExport. Only one can wait: asking for
// Copy Share Image while Save PNG waits replaces it.
void Stage3DPreviewView::requestExport(Export what)
{
    // One export at a time; its buttons wait for it.
    if (isExporting()) return;
    if (isFrameReady()) {
        // Clears an earlier request still noted, so that it does not run as a second export after
        // this one.
        m_pendingExport.reset();
        refreshExportButtons();
        refreshDrawingStatus();
        runExport(what);
        return;
    }
    // Nothing is polled from here on. The next full frame shown, or the end of a build when there
    // is no view, calls runPendingExport().
    m_pendingExport = what;
    refreshExportButtons();
    refreshDrawingStatus();
}

// Called for each full frame shown, so it usually finds nothing waiting and returns.
void Stage3DPreviewView::runPendingExport()
{
    if (!m_pendingExport || !isFrameReady()) return;
    // Copied out and cleared before the timer is set, so that another frame shown before the timer
    // fires cannot start the same export twice.
    const Export what = *m_pendingExport;
    m_pendingExport.reset();
    refreshExportButtons();
    refreshDrawingStatus();
    // The full frame reaches the screen before the capture takes its time;
    // a window closed meanwhile exports nothing.
    QTimer::singleShot(0, this, [this, what] {
        // The timer's context covers a window that was destroyed. This check covers one that is
        // closed but whose object still exists.
        if (isVisible()) runExport(what);
    });
}

void Stage3DPreviewView::runExport(Export what)
{
    switch (what) {
    case Export::png:
        saveImage();
        break;
    case Export::share:
        copyShareImage();
        break;
    case Export::pdf:
        openPDFExport();
        break;
    }
}

void Stage3DPreviewView::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About 3D"));
    box.setText(tr("About 3D"));
    box.setInformativeText(QStringList{
        tr("Numbered markers match the equipment legend. Select a marker, an instrument or a legend "
           "entry to identify it. Hide Markers for a clean presentation. Exports include the legend "
           "when markers are visible."),
        rivora::Stage3DScene::assumptions, rivora::Stage3DScene::elevationNote,
        tr("Amber tiles retain the original artwork when available. Models are simplified by "
           "equipment family. Edit the layout in 2D."),
        tr("Arrow keys rotate · + / − zoom · R resets the camera")}
                               .join(QStringLiteral("\n\n")));
    box.exec();
}

// Common path of the three exports. `then` runs only when the image was made: an error is shown
// here instead, and a dropped capture calls nothing. Since it may run much later, callers must
// capture by value what has to match the moment of the request.
void Stage3DPreviewView::capture(bool shareBranding, bool encodePNG,
                                 std::function<void(const QImage&, const QByteArray&)> then)
{
    m_controller->capture(shareBranding, encodePNG,
                          [this, then = std::move(then)](Stage3DPreviewController::Captured captured) {
                              // The note goes first, so that it does not lie over the error alert,
                              // save panel or PDF sheet that may follow.
                              delete m_exportNote;
                              if (!captured.error.isEmpty()) {
                                  showError(captured.error);
                                  return;
                              }
                              then(captured.image, captured.png);
                          });
    // With no capture under way there is nothing to wait for, and a note made now would have no
    // result coming to remove it.
    if (!m_controller->isCapturing()) return;
    // As the plot's own image exports say it: over the window, once the
    // capture takes a while, until it is done. The window stays open to
    // input and keeps the keyboard, so that Back to 2D and Escape close it
    // meanwhile; Escape in the note does the same.
    delete m_exportNote;
    // Minimum and maximum are both 0, which makes the bar a busy indicator: the capture reports no
    // progress to this window.
    m_exportNote = new QProgressDialog(tr("Exporting\u2026"), QString(), 0, 0, this);
    m_exportNote->setObjectName(QStringLiteral("exportProgress"));
    m_exportNote->setWindowModality(Qt::NonModal);
    m_exportNote->setAttribute(Qt::WA_ShowWithoutActivating);
    // Queued: closing the window deletes the note.
    connect(m_exportNote, &QDialog::rejected, this, &QDialog::reject, Qt::QueuedConnection);
    m_exportNote->setCancelButton(nullptr);
    // A capture done within 300 ms never brings up the note, which avoids a flicker for quick
    // ones.
    m_exportNote->setMinimumDuration(300);
    // QProgressDialog expects its value to be set to the minimum first, as it times its delayed
    // appearance from there.
    m_exportNote->setValue(0);
}

// The image is made before the path is asked for. The file therefore shows the view as it was when
// the export ran, however long the panel stays open, and a failed capture never asks for a name.
void Stage3DPreviewView::saveImage()
{
    capture(false, true, [this](const QImage&, const QByteArray& data) {
        const QString path =
            askSavePath(preview3d::suggestedImageFileName(m_session.project().metadata.title));
        if (path.isEmpty()) return;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed or short write leaves an existing file as it was. The chain stops at the first
        // step that fails, before errorString() is read.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            showError(file.errorString());
            return;
        }
        Q_EMIT exportCompleted(pngFormat);
    });
}

// Differs from saveImage() in asking for the share branding; the PNG bytes go to the clipboard
// instead of a file.
void Stage3DPreviewView::copyShareImage()
{
    capture(true, true, [this](const QImage&, const QByteArray& data) {
        auto* mime = new QMimeData;
        mime->setData(pngMimeType, data);
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The clipboard takes ownership of the data object, so it is not deleted here.
        clipboard->setMimeData(mime);
        // setMimeData() returns nothing, so reading the clipboard back is how a failure is
        // noticed. The success note and signal depend on it.
        const QMimeData* stored = clipboard->mimeData();
        if (!stored || !stored->hasFormat(pngMimeType)) {
            showError(SnapshotError(SnapshotError::Code::unavailable).message());
            return;
        }
        m_shareStatus->setText(copiedNote);
        Q_EMIT shareImageCopied(shareImageCopiedEvent);
    });
}

// Asks for no PNG bytes, as the sheet works with the image itself. Project and assets are copied
// into the callback when the capture is requested, because the session may change before the image
// is done.
void Stage3DPreviewView::openPDFExport()
{
    if (!m_makePDFExport) return;
    // The sheet gets the project and images the captured view shows.
    capture(false, false,
            [this, project = m_session.project(), assets = m_session.embeddedAssets()](const QImage& image,
                                                                                       const QByteArray&) {
                showPDFExport(PresentationCapture{QUuid::createUuid(), image, project, assets});
            });
}

void Stage3DPreviewView::showPDFExport(PresentationCapture capture)
{
    // Disconnecting first keeps the old sheet's finished handler from running during close(). That
    // handler would also have deleted the sheet, so deleteLater() is called here in its place.
    if (m_pdfSheet) {
        // A newer capture replaces a sheet still open.
        m_pdfSheet->disconnect(this);
        m_pdfSheet->close();
        m_pdfSheet->deleteLater();
    }
    // Kept in a member because the factory is given the stored capture, not the parameter, which
    // ends with this call while the sheet stays open.
    m_pdfImage = std::move(capture);
    QDialog* sheet = m_makePDFExport(*m_pdfImage, this);
    // The factory may return no sheet; the stored capture is then released at once, since no
    // finished signal would do it.
    if (!sheet) {
        m_pdfImage.reset();
        return;
    }
    m_pdfSheet = sheet;
    // The handler compares ids, so a sheet that finishes late releases only its own capture and
    // never one stored after it.
    const QUuid id = m_pdfImage->id;
    connect(sheet, &QDialog::finished, this, [this, sheet, id] {
        if (m_pdfImage && m_pdfImage->id == id) m_pdfImage.reset();
        sheet->deleteLater();
    });
    sheet->setWindowModality(Qt::WindowModal);
    // Returns without waiting for the sheet, so all cleanup rests on the finished handler
    // connected above.
    sheet->open();
}

} // namespace tarvelo
