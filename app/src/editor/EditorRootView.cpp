#include "editor/EditorRootView.h"

#include "editing/EditorToolbarModel.h"
#include "editing/LayerOrder.h"
#include "editing/Preferences.h"
#include "editor/CanvasContextMenu.h"
#include "editor/CanvasOverlays.h"
#include "editor/EditorAssembly.h"
#include "editor/EditorExports.h"
#include "editor/EditorToolbar.h"
#include "theme/FailureAlert.h"

#include <RivoraCatalog/SymbolDescriptor.h>

#include <RivoraCanvas/StageCanvas.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace tarvelo {

using namespace rivora;

namespace {

constexpr int sidebarMinimumWidth = 190;
constexpr int sidebarMaximumWidth = 280;

// The grip in the middle of the pane's header bar: a short capsule that
// drags the pane taller or shorter.
class PaneHandle final : public QWidget {
public:
    explicit PaneHandle(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("productionDataResizeHandle"));
        setCursor(Qt::SizeVerCursor);
        setToolTip(QStringLiteral("Resize production data"));
        setAccessibleName(QStringLiteral("Resize production data"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = palette().color(QPalette::PlaceholderText);
        color.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QRectF capsule(width() / 2.0 - 28, height() / 2.0 - 2, 56, 4);
        painter.drawRoundedRect(capsule, 2, 2);
    }
};

QLabel* paneTitle(QWidget* parent)
{
    auto* title = new QLabel(QStringLiteral("Production Data"), parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

} // namespace

EditorRootView::EditorRootView(EditorHost& window, Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_window(window), m_preferences(preferences)
{
    setObjectName(QStringLiteral("editorRootView"));
    m_controller = &window.session();
    m_exports = new EditorExports(*m_controller, window.hostWindow(), preferences, this);
    m_proxy = std::make_shared<StageCanvasProxy>();

    // The canvas, wired to the edit path.
    StageCanvas description;
    description.project = m_controller->project();
    description.embeddedAssets = m_controller->embeddedAssets();
    description.zoomFactor = m_controller->zoom();
    description.gridSnappingEnabled = isGridLockingEnabled();
    description.proxy = m_proxy;
    StageCanvasCallbacks& calls = description.callbacks;
    calls.onSelectionChange = [this](const QSet<QUuid>& selection) { m_controller->setSelection(selection); };
    calls.onMoveItems = [this](const QSet<QUuid>& ids, const StagePoint& offset) {
        m_controller->moveItems(ids, offset);
    };
    calls.onDuplicateItems = [this](const QSet<QUuid>& ids, const StagePoint& offset) {
        m_controller->duplicateItems(ids, offset);
    };
    calls.onTransformItems = [this](const QList<PlotItem>& items) { m_controller->transformItems(items); };
    calls.onDeleteItems = [this](const QSet<QUuid>& ids) { m_controller->deleteItems(ids); };
    calls.onDropSymbol = [this](const QString& payload, const StagePoint& point) {
        const bool accepted = m_controller->dropSymbol(payload, point);
        // The keys that follow act on what was dropped.
        if (accepted) m_proxy->focusCanvas();
        return accepted;
    };
    calls.onZoomChange = [this](qreal zoom) { m_controller->setZoom(zoom); };
    calls.onDoubleClickItem = [this](const QUuid& id) { editItem(id); };
    calls.onCopy = [this] { m_controller->copySelection(); };
    calls.onCut = [this] { m_controller->cutSelection(); };
    calls.onPaste = [this](const std::optional<StagePoint>& point) { m_controller->paste(point); };
    calls.canPaste = [this] { return m_controller->canPaste(); };
    calls.contextMenuProvider = [this](const CanvasContextTarget& target) {
        return makeCanvasContextMenu(*m_controller, target, this);
    };
    m_canvas = description.makeView();
    m_canvas->setObjectName(QStringLiteral("stageCanvas"));
    m_controller->setGridLockingEnabled(isGridLockingEnabled());
    m_controller->setVisibleCenterSource([proxy = m_proxy] { return proxy->visibleStageCenter(); });

    // Columns: sidebar | detail (canvas over pane) | inspector.
    m_columnsSplitter = new QSplitter(Qt::Horizontal, this);
    m_columnsSplitter->setObjectName(QStringLiteral("editorColumns"));
    m_columnsSplitter->setChildrenCollapsible(false);
    m_sidebarSlot = new QStackedWidget;
    m_sidebarSlot->setObjectName(QStringLiteral("sidebarSlot"));
    m_sidebarSlot->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarSlot->setMaximumWidth(sidebarMaximumWidth);
    m_inspectorSlot = new QStackedWidget;
    m_inspectorSlot->setObjectName(QStringLiteral("inspectorSlot"));
    m_inspectorSlot->setMinimumWidth(220);
    m_inspectorSlot->setMaximumWidth(320);

    m_detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    m_canvasRegion = new QWidget;
    m_canvasRegion->setMinimumHeight(int(ProductionPane::minimumCanvasHeight));
    auto* canvasLayout = new QVBoxLayout(m_canvasRegion);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->addWidget(m_canvas);
    detailLayout->addWidget(m_canvasRegion, 1);

    // The controls that float over the canvas's bottom corners.
    m_controls = new CanvasControlBar(m_canvasRegion);
    connect(m_controls, &CanvasControlBar::gridLockingToggled, m_controller, [controller = m_controller] {
        controller->setGridLockingEnabled(!controller->isGridLockingEnabled());
    });
    connect(m_controls, &CanvasControlBar::zoomOutRequested, m_controller, &EditorSession::zoomOut);
    connect(m_controls, &CanvasControlBar::zoomInRequested, m_controller, &EditorSession::zoomIn);
    connect(m_controls, &CanvasControlBar::zoomToFitRequested, m_controller, &EditorSession::zoomToFit);
    m_selectionOverlay = new SelectionOverlay(m_canvasRegion);
    m_canvasRegion->installEventFilter(this);

    // The expanded pane: a header bar with the grip and the collapse button, then the content.
    m_paneHeader = new QWidget;
    m_paneHeader->setObjectName(QStringLiteral("productionDataHeader"));
    m_paneHeader->setFixedHeight(int(ProductionPane::dividerHeight));
    m_paneHeader->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(m_paneHeader);
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(10);
    header->addWidget(paneTitle(m_paneHeader));
    m_paneHandle = new PaneHandle(m_paneHeader);
    m_paneHandle->installEventFilter(this);
    header->addWidget(m_paneHandle, 1);
    auto* collapse = new QToolButton(m_paneHeader);
    collapse->setObjectName(QStringLiteral("collapseProductionData"));
    collapse->setArrowType(Qt::DownArrow);
    collapse->setAutoRaise(true);
    collapse->setFixedSize(28, 28);
    collapse->setToolTip(QStringLiteral("Collapse production data"));
    collapse->setAccessibleName(QStringLiteral("Collapse production data"));
    connect(collapse, &QToolButton::clicked, this, [this] { setProductionDataVisible(false); });
    header->addWidget(collapse);
    detailLayout->addWidget(m_paneHeader);

    m_paneBody = new QWidget;
    auto* body = new QVBoxLayout(m_paneBody);
    body->setContentsMargins(0, 0, 0, 0);
    m_paneSlot = new QStackedWidget;
    m_paneSlot->setObjectName(QStringLiteral("productionDataSlot"));
    body->addWidget(m_paneSlot);
    detailLayout->addWidget(m_paneBody);

    m_collapsedBar = new QToolButton;
    m_collapsedBar->setObjectName(QStringLiteral("showProductionData"));
    m_collapsedBar->setText(QStringLiteral("Production Data"));
    m_collapsedBar->setToolTip(QStringLiteral("Show production data"));
    m_collapsedBar->setAccessibleName(QStringLiteral("Show production data"));
    m_collapsedBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_collapsedBar->setAutoRaise(true);
    m_collapsedBar->setFixedHeight(int(ProductionPane::dividerHeight));
    m_collapsedBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_collapsedBar->setText(QStringLiteral("Production Data        Show \u25B4"));
    connect(m_collapsedBar, &QToolButton::clicked, this, [this] { setProductionDataVisible(true); });
    detailLayout->addWidget(m_collapsedBar);

    m_columnsSplitter->addWidget(m_sidebarSlot);
    m_columnsSplitter->addWidget(m_detail);
    m_columnsSplitter->addWidget(m_inspectorSlot);
    m_columnsSplitter->setStretchFactor(0, 0);
    m_columnsSplitter->setStretchFactor(1, 1);
    m_columnsSplitter->setStretchFactor(2, 0);
    m_columnsSplitter->setSizes({224, 800, 260});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_columnsSplitter);

    // The pane's stored state; a project without production data opens with it collapsed.
    m_productionDataVisible = m_preferences.boolValue(windowKey(productionDataVisibleKey), true);
    const QVariant storedHeight = m_preferences.value(windowKey(productionDataHeightKey));
    bool ok = false;
    const double height = storedHeight.toDouble(&ok);
    if (ok && std::isfinite(height)) m_productionDataHeight = height;
    if (!m_controller->hasProductionData()) m_productionDataVisible = false;

    connect(m_controller, &EditorSession::projectChanged, this, &EditorRootView::syncCanvas);
    connect(m_controller, &EditorSession::selectionChanged, this, [this] {
        m_canvas->setSelection(m_controller->selection());
        syncOverlays();
        m_window.invalidateEditorActions();
    });
    connect(m_controller, &EditorSession::zoomChanged, this, [this](qreal zoom) {
        m_canvas->setZoomFactor(zoom);
        syncOverlays();
        m_window.invalidateEditorActions();
    });
    connect(m_controller, &EditorSession::failed, this, &EditorRootView::showFailure);
    connect(m_controller, &EditorSession::panResetRequested, this, [this] { m_proxy->resetPan(); });
    // Grid locking is one setting for every window.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == gridLockingKey) m_controller->setGridLockingEnabled(isGridLockingEnabled());
    });
    connect(m_controller, &EditorSession::gridLockingChanged, this, [this](bool enabled) {
        setGridLockingEnabled(enabled);
        m_canvas->setGridSnappingEnabled(enabled);
        syncOverlays();
    });

    // The window may outlive this view when another view replaces it.
    window.setEditorActionsProvider(
        [view = QPointer<EditorRootView>(this)] { return view ? view->editorActions() : EditorActions{}; });
    applyColumns();
    layoutProductionPane();
    syncOverlays();
}

EditorRootView::~EditorRootView()
{
    delete m_toolbar.data();
}

EditorToolbar* EditorRootView::toolbar() const
{
    return m_toolbar.data();
}

void EditorRootView::setToolbar(EditorToolbar* toolbar)
{
    delete m_toolbar.data();
    m_toolbar = toolbar;
}

void EditorRootView::focusCanvas()
{
    m_proxy->focusCanvas();
}

QWidget* EditorRootView::dialogParent()
{
    return &m_window.hostWindow();
}

void EditorRootView::toggleSymbolLibrary()
{
    const bool show = !m_columns.panels.sidebarVisible;
    if (show && m_columns.widthClass != EditorWidthClass::expansive)
        m_columns.panels.inspectorVisible = false;
    m_columns.setSidebarVisible(show);
    applyColumns();
}

void EditorRootView::toggleProductionData()
{
    if (!m_productionDataVisible && m_columns.widthClass == EditorWidthClass::compact) {
        m_columns.panels.inspectorVisible = false;
        applyColumns();
    }
    setProductionDataVisible(!m_productionDataVisible);
}

void EditorRootView::revealPreflight()
{
    if (!m_productionDataVisible) toggleProductionData();
    setRequestedProductionDataHeight(EditorToolbarModel::heightForRevealingPreflight(m_productionDataHeight));
    m_productionNavigation.reset();
    m_preflightRequest = QUuid::createUuid();
    m_controller->requestPreflightSection(*m_preflightRequest);
}

void EditorRootView::navigateToProduction(const ProductionNavigation& navigation)
{
    setProductionDataVisible(true);
    setRequestedProductionDataHeight(ProductionPane::heightForNavigation(m_productionDataHeight));
    m_preflightRequest.reset();
    m_productionNavigation = navigation;
    m_controller->requestProductionNavigation(navigation);
}

void EditorRootView::navigateToIssue(const PreflightIssue& issue)
{
    if (const auto row = EditorToolbarModel::issueRow(issue, m_controller->project())) {
        navigateToProduction(
            ProductionNavigation{QUuid::createUuid(), row->kind, row->recordID, row->column});
        return;
    }
    if (!issue.relatedID) return;
    m_controller->setSelection({*issue.relatedID});
    if (!m_columns.panels.inspectorVisible) toggleInspector();
    m_controller->setInspectorFocus(std::nullopt);
    QTimer::singleShot(0, m_controller,
                       [controller = m_controller, issue] { controller->focusInspector(issue); });
}

void EditorRootView::selectRelated(const std::optional<QUuid>& itemID)
{
    if (itemID) m_controller->setSelection({*itemID});
}

void EditorRootView::replaceNotes(const QList<ProjectNote>& notes)
{
    m_controller->perform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
}

std::unique_ptr<RivoraDocument> EditorRootView::makeDocument(const RivoraProject& project)
{
    return std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
}

void EditorRootView::editItem(const QUuid& itemID)
{
    m_controller->setSelection({itemID});
    int delay = labelFocusDelayMs;
    if (!m_columns.panels.inspectorVisible) {
        toggleInspector();
        delay = labelFocusDelayAfterShowingMs;
    }
    m_controller->setInspectorFocus(std::nullopt);
    // Runs even when the window's state changed meanwhile: it only asks for the focus.
    QTimer::singleShot(delay, m_controller,
                       [controller = m_controller] { controller->focusInspectorLabel(); });
}

void EditorRootView::setEmptyStageHintFactory(std::function<QWidget*()> factory)
{
    m_emptyStageHintFactory = std::move(factory);
    if (m_canvas->centeredOverlay()) m_canvas->setCenteredOverlay(nullptr);
    syncOverlays();
}

void EditorRootView::setSelectionActionsView(QWidget* view)
{
    m_selectionOverlay->setSelectionActions(view);
    layoutCanvasOverlays();
}

void EditorRootView::syncOverlays()
{
    const RivoraProject& project = m_controller->project();
    m_controls->setGridLockingEnabled(isGridLockingEnabled());
    m_controls->setZoom(m_controller->zoom());
    m_selectionOverlay->setState(m_controller->selection().size(), !project.items.isEmpty());

    // The hint over an empty stage: only while the project has no symbol at all.
    if (project.items.isEmpty() && !m_canvas->centeredOverlay() && m_emptyStageHintFactory) {
        m_canvas->setCenteredOverlay(m_emptyStageHintFactory());
    } else if (!project.items.isEmpty() && m_canvas->centeredOverlay()) {
        m_canvas->setCenteredOverlay(nullptr);
    }
    layoutCanvasOverlays();
}

void EditorRootView::layoutCanvasOverlays()
{
    constexpr int inset = 12;
    const QRect region = m_canvasRegion->rect();
    m_controls->adjustSize();
    m_controls->move(inset, region.height() - inset - m_controls->height());
    m_controls->raise();
    m_selectionOverlay->setAvailableWidth(std::max(0, region.width() - 3 * inset - m_controls->width()));
    m_selectionOverlay->adjustSize();
    m_selectionOverlay->move(region.width() - inset - m_selectionOverlay->width(),
                             region.height() - inset - m_selectionOverlay->height());
    m_selectionOverlay->raise();
}

const StageCanvasProxy& EditorRootView::canvasProxy() const
{
    return *m_proxy;
}

QString EditorRootView::windowKey(const QString& key) const
{
    // Per document: the package path names the window's stored layout.
    const std::optional<QString>& path = m_window.filePath();
    if (!path) return key;
    const QByteArray digest =
        QCryptographicHash::hash(path->toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return key + u'/' + QString::fromLatin1(digest);
}

void EditorRootView::storePaneState()
{
    m_preferences.setValue(windowKey(productionDataVisibleKey), m_productionDataVisible);
    m_preferences.setValue(windowKey(productionDataHeightKey), m_productionDataHeight);
}

void EditorRootView::syncCanvas()
{
    m_canvas->setProject(m_controller->project());
    m_canvas->setEmbeddedAssets(m_controller->embeddedAssets());
    syncOverlays();
    m_window.invalidateEditorActions();
}

void EditorRootView::showFailure(const QString& message)
{
    // One alert at a time; a failure while one is up waits its turn.
    if (m_isShowingAlert) return;
    m_isShowingAlert = true;
    const std::unique_ptr<QMessageBox> box(
        makeFailureAlert(&m_window.hostWindow(), QStringLiteral("Operation Failed"), message));
    box->setObjectName(QStringLiteral("operationFailedAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->exec();
    m_isShowingAlert = false;
}

EditorActions EditorRootView::editorActions()
{
    EditorActions actions;
    QUndoStack* stack = m_controller->undoStack();
    const RivoraProject& project = m_controller->project();
    actions.undo = [stack] { stack->undo(); };
    actions.redo = [stack] { stack->redo(); };
    actions.canUndo = stack->canUndo();
    actions.canRedo = stack->canRedo();
    const QPointer<StageCanvasView> canvas = m_canvas;
    actions.copy = [canvas] {
        if (canvas && canvas->isEditActionEnabled(CanvasEditAction::copy)) canvas->copy();
    };
    actions.cut = [canvas] {
        if (canvas && canvas->isEditActionEnabled(CanvasEditAction::cut)) canvas->cut();
    };
    actions.paste = [canvas] {
        if (canvas && canvas->isEditActionEnabled(CanvasEditAction::paste)) canvas->paste();
    };
    actions.selectAll = [canvas] {
        if (canvas && canvas->isEditActionEnabled(CanvasEditAction::selectAll)) canvas->selectAll();
    };
    actions.canCopy = m_canvas->isEditActionEnabled(CanvasEditAction::copy);
    actions.canCut = m_canvas->isEditActionEnabled(CanvasEditAction::cut);
    actions.canPaste = m_canvas->isEditActionEnabled(CanvasEditAction::paste);
    actions.canSelectAll = m_canvas->isEditActionEnabled(CanvasEditAction::selectAll);
    actions.showSymbolPicker = [this] { m_controller->setSymbolPickerPresented(true); };
    actions.duplicateSelection = [this] { m_controller->duplicateSelection(); };
    actions.deleteSelection = [this] { m_controller->deleteSelection(); };
    actions.rotateSelection = [this] { m_controller->rotateSelection(); };
    actions.flipSelection = [this](bool horizontally) { m_controller->flipSelection(horizontally); };
    actions.toggleLockSelection = [this] { m_controller->toggleLockSelection(); };
    actions.alignSelection = [this](ItemAlignment alignment) { m_controller->alignSelection(alignment); };
    actions.groupSelection = [this] { m_controller->groupSelection(); };
    actions.ungroupSelection = [this] { m_controller->ungroupSelection(); };
    actions.hasSelection = !m_controller->selection().isEmpty();
    actions.layers = orderedLayers(project.layers);
    actions.moveSelectionToLayer = [this](const QUuid& id) { m_controller->moveSelectionToLayer(id); };
    actions.zoomIn = [this] { m_controller->zoomIn(); };
    actions.zoomOut = [this] { m_controller->zoomOut(); };
    actions.zoomToFit = [this] { m_controller->zoomToFit(); };
    actions.canZoomIn = m_controller->zoom() < EditorSession::maximumZoom;
    actions.canZoomOut = m_controller->zoom() > EditorSession::minimumZoom;
    actions.canExportInputList = !project.inputs.isEmpty();
    actions.canExportMonitorMixes = !project.monitorMixes.isEmpty();
    actions.canExportProductionData = m_controller->hasProductionData();
    m_exports->publish(actions);
    actions.toggleInspector = [this] { toggleInspector(); };
    if (m_present3D) actions.show3DView = m_present3D;
    return actions;
}

void EditorRootView::setSidebar(QWidget* sidebar)
{
    while (m_sidebarSlot->count() > 0)
        delete m_sidebarSlot->widget(0);
    if (sidebar) m_sidebarSlot->addWidget(sidebar);
    // The column is never narrower than its content needs (a header title
    // that would otherwise be cut), within the column's usual bounds.
    m_sidebarSlot->setMinimumWidth(
        std::clamp(sidebar ? std::max(sidebar->minimumWidth(), sidebar->minimumSizeHint().width()) : 0,
                   sidebarMinimumWidth, sidebarMaximumWidth));
    applyColumns();
}

void EditorRootView::setInspector(QWidget* inspector)
{
    while (m_inspectorSlot->count() > 0)
        delete m_inspectorSlot->widget(0);
    if (inspector) m_inspectorSlot->addWidget(inspector);
    applyColumns();
}

void EditorRootView::setProductionDataView(QWidget* view)
{
    while (m_paneSlot->count() > 0)
        delete m_paneSlot->widget(0);
    if (view) m_paneSlot->addWidget(view);
}

QWidget* EditorRootView::sidebarSlot() const
{
    return m_sidebarSlot;
}

QWidget* EditorRootView::inspectorSlot() const
{
    return m_inspectorSlot;
}

void EditorRootView::setSidebarVisible(bool visible)
{
    m_columns.setSidebarVisible(visible);
    applyColumns();
}

void EditorRootView::setInspectorVisible(bool visible)
{
    m_columns.setInspectorVisible(visible);
    applyColumns();
}

void EditorRootView::toggleInspector()
{
    if (m_columns.toggleInspector()) setProductionDataVisible(false);
    applyColumns();
}

void EditorRootView::applyColumns()
{
    // An empty slot stays hidden until its panel is placed.
    m_sidebarSlot->setVisible(m_columns.panels.sidebarVisible && m_sidebarSlot->count() > 0);
    m_inspectorSlot->setVisible(m_columns.panels.inspectorVisible && m_inspectorSlot->count() > 0);
    Q_EMIT columnsChanged();
    m_window.invalidateEditorActions();
}

void EditorRootView::setProductionDataVisible(bool visible)
{
    if (visible == m_productionDataVisible) return;
    m_productionDataVisible = visible;
    storePaneState();
    layoutProductionPane();
}

void EditorRootView::setRequestedProductionDataHeight(qreal height)
{
    if (!std::isfinite(height) || height == m_productionDataHeight) return;
    m_productionDataHeight = height;
    storePaneState();
    layoutProductionPane();
}

qreal EditorRootView::displayedProductionDataHeight() const
{
    return ProductionPane::displayedHeight(m_detail->height(), m_productionDataHeight);
}

void EditorRootView::layoutProductionPane()
{
    m_paneHeader->setVisible(m_productionDataVisible);
    m_paneBody->setVisible(m_productionDataVisible);
    m_collapsedBar->setVisible(!m_productionDataVisible);
    m_paneBody->setFixedHeight(int(std::lround(displayedProductionDataHeight())));
    Q_EMIT productionDataLayoutChanged();
}

bool EditorRootView::isGridLockingEnabled() const
{
    return m_preferences.boolValue(gridLockingKey, true);
}

void EditorRootView::setGridLockingEnabled(bool enabled)
{
    m_preferences.setValue(gridLockingKey, enabled);
}

void EditorRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_columns.applyWidth(width())) applyColumns();
    layoutProductionPane();
}

bool EditorRootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvasRegion) {
        if (event->type() == QEvent::Resize) layoutCanvasOverlays();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_paneHandle) return QWidget::eventFilter(watched, event);
    const qreal available = m_detail->height();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragStartHeight = displayedProductionDataHeight();
        m_dragStartY = mouse->globalPosition().y();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragStartHeight) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const qreal translation = mouse->globalPosition().y() - m_dragStartY;
        setRequestedProductionDataHeight(
            ProductionPane::draggedHeight(available, *m_dragStartHeight, translation));
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragStartHeight.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvelo
