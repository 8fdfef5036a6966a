/*
 * Builds the editor's toolbar and keeps its texts, icons and menus in step with the session, the
 * navigation and the window's actions. Buttons are created once and refresh() updates them when
 * the project changes, while the two menus are filled again each time they open. The actions are
 * fetched through a callback at the moment of use, so availability follows the current state. The
 * symbol picker's visibility is driven by a flag in the session: the button and the picker change
 * the flag, and its change signal shows or hides the popup. The checklist popup is managed here
 * directly.
 */
#include "editor/EditorToolbar.h"

#include "editing/EditorToolbarModel.h"
#include "editor/PreflightToolbarBadge.h"
#include "editor/SymbolPickerPopover.h"
#include "session/EditorNavigation.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace rivora;

namespace tarvelo {

namespace {

// Side of a toolbar icon in logical pixels. The coordinates in glyph() are laid out for this 16 by
// 16 square, so a new size means redrawing the shapes.
constexpr int glyphSide = 16;

// A small line drawing for a toolbar symbol name, in the given colour.
QIcon glyph(const QString& name, const QColor& color, qreal ratio)
{
    // The pixmap is allocated in device pixels but drawn in logical ones: at a ratio of 2 it holds
    // 32 by 32 pixels while the painter still works from 0 to 16.
    QPixmap pixmap(QSize(glyphSide, glyphSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = glyphSide;
    if (name == QLatin1String("plus")) {
        p.drawLine(QPointF(s / 2, 3), QPointF(s / 2, s - 3));
        p.drawLine(QPointF(3, s / 2), QPointF(s - 3, s / 2));
    } else if (name == QLatin1String("cube.transparent")) {
        // The front face is a 9 by 9 square. The polyline below repeats its corners shifted by 3
        // right and 3 up to give the top and right faces, and the last line draws the edge between
        // them.
        const QPolygonF front({QPointF(2, 5), QPointF(11, 5), QPointF(11, 14), QPointF(2, 14)});
        p.drawPolygon(front);
        p.drawPolyline(
            QPolygonF({QPointF(2, 5), QPointF(5, 2), QPointF(14, 2), QPointF(14, 11), QPointF(11, 14)}));
        p.drawLine(QPointF(11, 5), QPointF(14, 2));
    } else if (name == QLatin1String("square.and.arrow.up")) {
        p.drawPolyline(QPolygonF(
            {QPointF(5, 7), QPointF(3, 7), QPointF(3, 14), QPointF(13, 14), QPointF(13, 7), QPointF(11, 7)}));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        p.drawPolyline(QPolygonF({QPointF(5, 4.5), QPointF(8, 1.5), QPointF(11, 4.5)}));
    } else if (name == QLatin1String("sidebar.right") || name == QLatin1String("sidebar.left")) {
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 2, 2);
        // The divider's position is what tells the two sidebars apart: x 10 marks a panel on the
        // right, x 6 one on the left.
        const qreal x = name == QLatin1String("sidebar.right") ? 10 : 6;
        p.drawLine(QPointF(x, 3), QPointF(x, 13));
    } else if (name == QLatin1String("rectangle.split.2x1")) {
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 2, 2);
        p.drawLine(QPointF(1.5, 9), QPointF(14.5, 9));
    } else if (name == QLatin1String("ellipsis.circle")) {
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(color);
        for (const qreal x : {5.0, 8.0, 11.0})
            p.drawEllipse(QPointF(x, 8), 0.9, 0.9);
    } else if (name == QLatin1String("checklist")) {
        // Three rows, each a small tick followed by a line. The tick's points are offsets from the
        // row's centre, so for y 4 it runs through 4, 5.5 and 2.5.
        for (const qreal y : {4.0, 8.0, 12.0}) {
            p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(3, y + 1.5), QPointF(5.5, y - 1.5)}));
            p.drawLine(QPointF(8, y), QPointF(14.5, y));
        }
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        p.setBrush(color);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // The mark is drawn in white over the filled disc, since the pen so far has the same
        // colour as the fill.
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(7, 10.5), QPointF(11, 5.5)}));
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14), QPointF(1, 14)}));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12));
    }
    // A name that matches no branch gives a fully transparent icon, so a new symbol name needs a
    // branch here too.
    return QIcon(pixmap);
}

// The button is a child of the bar and is destroyed with it. The title serves as accessible name
// as well, so code that changes the text later sets the accessible name again.
QToolButton* makeButton(QToolBar* bar, const QString& objectName, const QString& title, const QString& help)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// Places a popup below its button, kept on the button's screen.
void placeBelow(QWidget* popup, QWidget* anchor)
{
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps the popup within the screen's width: with a screen from 0 to 1919 and a popup 400
        // wide, an anchor at x 1700 moves it to 1519. The inner max covers a popup wider than the
        // screen, as std::clamp requires that its upper bound is not below the lower one.
        position.setX(std::clamp(position.x(), available.left(),
                                 std::max(available.left(), available.right() - popup->width())));
    }
    popup->move(position);
}

} // namespace

EditorToolbar::EditorToolbar(EditorSession& session, EditorNavigation& navigation,
                             std::function<EditorActions()> actions, QWidget* parent)
    : QToolBar(parent), m_session(session), m_navigation(navigation), m_actions(std::move(actions))
{
    // The session and the navigation are held by reference and must outlive the toolbar. The
    // actions callback is called already during construction, through refresh() at the end.
    setObjectName(QStringLiteral("editorToolbar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(QSize(glyphSide, glyphSide));

    // The controls sit at the trailing end of the bar.
    auto* spacer = new QWidget(this);
    // An empty widget that takes the spare width and so pushes the buttons after it to the end of
    // the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    // Created without text or help, because both depend on the number of issues and are set by
    // refresh().
    m_preflight = makeButton(this, QStringLiteral("preflightButton"), QString(), QString());
    connect(m_preflight, &QToolButton::clicked, this, [this] { m_navigation.revealPreflight(); });

    m_view3D =
        makeButton(this, QStringLiteral("view3DButton"), QStringLiteral("3D View"),
                   QStringLiteral("Explore the stage in 3D with numbered markers and an equipment legend."));
    connect(m_view3D, &QToolButton::clicked, this, [this] {
        // Fetched at the click rather than stored. The closure is checked first because calling an
        // empty std::function throws.
        const EditorActions actions = m_actions();
        if (actions.show3DView) actions.show3DView();
    });

    m_addSymbol =
        makeButton(this, QStringLiteral("addSymbolButton"), QStringLiteral("Add Symbol"),
                   QStringLiteral("Search the symbol library and add a symbol to the active layer"));
    m_addSymbol->setAutoRaise(false);
    m_addSymbol->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: white; border-radius: 5px;"
                       " padding: 3px 8px; }")
            .arg(AppTheme::accent().name()));
    m_addSymbol->setIcon(glyph(QStringLiteral("plus"), Qt::white, devicePixelRatioF()));
    // Flips the session's flag and nothing else. The popup follows through
    // symbolPickerPresentedChanged, so it behaves the same when other code changes the flag.
    connect(m_addSymbol, &QToolButton::clicked, this,
            [this] { m_session.setSymbolPickerPresented(!m_session.isSymbolPickerPresented()); });

    m_export = makeButton(this, QStringLiteral("exportButton"), QStringLiteral("Export"),
                          QStringLiteral("Export the stage plot as PDF, image, or CSV, or print it"));
    m_exportMenu = new QMenu(this);
    m_export->setMenu(m_exportMenu);
    m_export->setPopupMode(QToolButton::InstantPopup);
    // Filling the menu just before it opens keeps its enabled items true to the project without
    // updating them on each change.
    connect(m_exportMenu, &QMenu::aboutToShow, this, &EditorToolbar::fillExportMenu);

    m_inspector = makeButton(this, QStringLiteral("inspectorButton"), QStringLiteral("Inspector"), QString());
    connect(m_inspector, &QToolButton::clicked, this, [this] { m_navigation.toggleInspector(); });

    m_viewAndStatus =
        makeButton(this, QStringLiteral("viewAndStatusButton"), QStringLiteral("View and Status"),
                   QStringLiteral("Show or hide the symbol library, production data and inspector, "
                                  "and review the preflight status"));
    m_viewMenu = new QMenu(this);
    m_viewAndStatus->setMenu(m_viewMenu);
    m_viewAndStatus->setPopupMode(QToolButton::InstantPopup);
    connect(m_viewMenu, &QMenu::aboutToShow, this, &EditorToolbar::fillViewAndStatusMenu);

    m_quickStart = makeButton(this, QStringLiteral("quickStartButton"), QString(),
                              QStringLiteral("Show the first production pack checklist"));
    connect(m_quickStart, &QToolButton::clicked, this, &EditorToolbar::toggleChecklist);

    // Stores a default library, since makePicker() dereferences m_pickerLibrary and the picker may
    // be asked for before setSymbolPickerLibrary() is called.
    replacePicker({});
    connect(&m_session, &EditorSession::symbolPickerPresentedChanged, this,
            &EditorToolbar::presentSymbolPicker);
    connect(&m_session, &EditorSession::projectChanged, this, &EditorToolbar::refresh);
    // Comes last because it writes to nearly all the buttons made above.
    refresh();
}

EditorToolbar::~EditorToolbar() = default;

void EditorToolbar::setSymbolPickerLibrary(const SymbolPickerLibrary& library)
{
    replacePicker(library);
    // The replaced picker was hidden, so if the session still wants one shown, the new picker has
    // to be opened explicitly: the flag has not changed and no signal will come.
    if (m_session.isSymbolPickerPresented()) presentSymbolPicker(true);
}

void EditorToolbar::replacePicker(const SymbolPickerLibrary& library)
{
    m_pickerLibrary = std::make_unique<SymbolPickerLibrary>(library);
    // A picker holds a row and a picture for every symbol of the catalogue:
    // made with the window, it held every window that opened.
    if (m_picker) makePicker();
}

SymbolPickerPopover& EditorToolbar::symbolPicker()
{
    // The picker is built on first use and then kept, so opening it again does not rebuild its
    // rows.
    if (!m_picker) makePicker();
    return *m_picker;
}

void EditorToolbar::makePicker()
{
    // Remembered so that the successor is in place before the old picker is taken down. It is null
    // on the first call.
    auto* old = m_picker;
    m_picker = new SymbolPickerPopover(
        *m_pickerLibrary, [this](const SymbolDescriptor& descriptor) { pickSymbol(descriptor); },
        [this] { m_session.setSymbolPickerPresented(false); }, this);
    // A click on Add Symbol while the picker is open only closes it.
    m_picker->setAttribute(Qt::WA_NoMouseReplay);
    // Also covers a popup dismissed by a click elsewhere. Without it the session's flag would stay
    // set and the next click on Add Symbol would merely clear it.
    connect(m_picker, &SymbolPickerPopover::closed, this,
            [this] { m_session.setSymbolPickerPresented(false); });
    if (!old) return;
    // Disconnected before it is hidden, so that its closing cannot clear the session's flag, which
    // setSymbolPickerLibrary() reads right after the swap.
    old->disconnect(this);
    old->hide();
    // Deferred deletion keeps the old picker alive until control is back in the event loop, in
    // case the swap happens during one of its own events.
    old->deleteLater();
}

void EditorToolbar::pickSymbol(const SymbolDescriptor& descriptor)
{
    // Closed first, so that a refusal shows with the picker already gone.
    m_session.setSymbolPickerPresented(false);
    m_session.addSymbol(descriptor);
    // The window takes the keys back from the closed popup.
    QTimer::singleShot(0, this, [this] {
        // Runs on the next turn of the event loop, once the popup's closing has been handled.
        // Without a parent window the canvas is still given the focus. The timer is bound to the
        // toolbar and does not fire after its destruction.
        if (QWidget* window = m_navigation.dialogParent()) window->activateWindow();
        m_navigation.focusCanvas();
    });
}

void EditorToolbar::setQuickStartProgress(std::function<int()> completedSteps)
{
    // An empty function is accepted and counts as zero completed steps in refresh().
    m_completedSteps = std::move(completedSteps);
    refresh();
}

void EditorToolbar::setQuickStartViewFactory(std::function<QWidget*()> factory)
{
    m_quickStartFactory = std::move(factory);
}

bool EditorToolbar::isChecklistPresented() const
{
    return m_checklist && m_checklist->isVisible();
}

QMenu* EditorToolbar::viewAndStatusMenu() const
{
    // Filled here so that a caller gets current items even if the menu was never opened. Each call
    // rebuilds the menu, so actions taken from an earlier call must not be kept.
    const_cast<EditorToolbar*>(this)->fillViewAndStatusMenu();
    return m_viewMenu;
}

void EditorToolbar::refresh()
{
    // Read on each refresh, so the icons are redrawn for the pixel ratio and palette in force at
    // that time.
    const qreal ratio = devicePixelRatioF();
    const QColor ink = palette().color(QPalette::ButtonText);

    const QList<PreflightIssue>& issues = m_session.preflightIssues();
    const int actionable = EditorToolbarModel::actionableCount(issues);
    m_preflight->setText(EditorToolbarModel::preflightStatusTitle(actionable));
    m_preflight->setAccessibleName(m_preflight->text());
    m_preflight->setToolTip(EditorToolbarModel::preflightHelpText(actionable));
    // The badge is a temporary widget that is never shown: it is sized by hand, rendered into a
    // pixmap with grab() and then dropped. Its icon size comes from its own size hint and not from
    // the toolbar's square icon size.
    PreflightToolbarBadge badge;
    badge.setIssues(issues);
    badge.resize(badge.sizeHint());
    const QPixmap badgeImage = badge.grab();
    m_preflight->setIcon(QIcon(badgeImage));
    m_preflight->setIconSize(badge.sizeHint());

    const EditorActions actions = m_actions();
    m_view3D->setIcon(glyph(QStringLiteral("cube.transparent"), ink, ratio));
    // The 3D preview is offered only by windows that can show it.
    m_view3D->setEnabled(bool(actions.show3DView));
    m_export->setIcon(glyph(QStringLiteral("square.and.arrow.up"), ink, ratio));

    // The icon is the same whether the inspector is shown or hidden. Only the help text tells the
    // two states apart.
    const bool inspectorVisible = m_navigation.visiblePanels().inspectorVisible;
    m_inspector->setIcon(glyph(QStringLiteral("sidebar.right"), ink, ratio));
    m_inspector->setToolTip(EditorToolbarModel::inspectorHelpText(inspectorVisible));
    m_viewAndStatus->setIcon(glyph(QStringLiteral("ellipsis.circle"), ink, ratio));

    // Until a progress source is set, the checklist counts as not started.
    const int completed = m_completedSteps ? m_completedSteps() : 0;
    m_quickStart->setText(EditorToolbarModel::quickStartTitle(completed));
    m_quickStart->setAccessibleName(m_quickStart->text());
    const QString quickStartSymbol = EditorToolbarModel::quickStartSymbol(completed);
    m_quickStart->setIcon(
        glyph(quickStartSymbol,
              completed == EditorToolbarModel::quickStartStepTotal ? AppTheme::accent() : ink, ratio));
    // A QIcon made from a pixmap carries no symbol name, so the name is kept as a property on the
    // button.
    m_quickStart->setProperty("symbolName", quickStartSymbol);
}

void EditorToolbar::presentSymbolPicker(bool presented)
{
    if (presented) {
        // The call to symbolPicker() creates the picker if needed, which is why m_picker can be
        // used directly after it. The visibility check avoids opening it twice.
        if (!symbolPicker().isVisible()) m_picker->popup(m_addSymbol);
    } else if (m_picker && m_picker->isVisible()) {
        // Hiding never creates a picker: if none was made yet, there is nothing to close.
        m_picker->hide();
    }
}

void EditorToolbar::toggleChecklist()
{
    if (isChecklistPresented()) {
        m_checklist->hide();
        return;
    }
    presentChecklist();
}

void EditorToolbar::presentChecklist()
{
    // Without a factory there is no content to show, so the button does nothing.
    if (isChecklistPresented() || !m_quickStartFactory) return;
    // The popup is rebuilt for each showing, so its content comes fresh from the factory. The
    // previous frame goes together with the view inside it.
    delete m_checklist;
    m_checklist = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    // As with the picker, the click that dismisses the popup is not passed on. Otherwise a click
    // on the Quick Start button would close the checklist and open it again at once.
    m_checklist->setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(m_checklist);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_quickStartFactory());
    // Must precede placeBelow(), which uses the popup's width to keep it on the screen.
    m_checklist->adjustSize();
    placeBelow(m_checklist, m_quickStart);
    m_checklist->show();
}

void EditorToolbar::fillExportMenu()
{
    m_exportMenu->clear();
    const EditorActions a = m_actions();
    // Adds one item, which is enabled only if its condition holds and there is a closure to run.
    // The action is also the connection's context, so the connection ends when the action is
    // deleted, and the closure is captured by value because the local bundle is gone by the time
    // of the click.
    const auto add = [](QMenu* menu, const QString& title, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(title);
        action->setEnabled(enabled && run);
        if (run) QObject::connect(action, &QAction::triggered, action, [run] { run(); });
    };
    add(m_exportMenu, QStringLiteral("Stage Plot Only PDF…"), true, a.exportRivoraPDF);
    add(m_exportMenu, QStringLiteral("Stage Plot + Input List PDF…"), a.canExportInputList,
        a.exportRivoraWithInputListPDF);
    add(m_exportMenu, QStringLiteral("Stage Plot + All Production Data PDF…"), a.canExportProductionData,
        a.exportFullProductionPDF);
    m_exportMenu->addSeparator();
    QMenu* png = m_exportMenu->addMenu(QStringLiteral("PNG Image"));
    QMenu* jpeg = m_exportMenu->addMenu(QStringLiteral("JPEG Image"));
    png->setEnabled(bool(a.exportPNG));
    jpeg->setEnabled(bool(a.exportJPEG));
    // The loop variable is captured by value, so the "150 dpi…" item calls its export with 150. A
    // missing export is passed as nullptr, because a lambda wrapped around an empty function would
    // itself count as present and leave the item enabled.
    for (const int dpi : {72, 150, 300}) {
        const QString title = QStringLiteral("%1 dpi…").arg(dpi);
        add(png, title, true,
            a.exportPNG ? std::function<void()>([f = a.exportPNG, dpi] { f(dpi); }) : nullptr);
        add(jpeg, title, true,
            a.exportJPEG ? std::function<void()>([f = a.exportJPEG, dpi] { f(dpi); }) : nullptr);
    }
    m_exportMenu->addSeparator();
    add(m_exportMenu, QStringLiteral("Input List CSV…"), a.canExportInputList, a.exportInputCSV);
    add(m_exportMenu, QStringLiteral("Monitor Mixes CSV…"), a.canExportMonitorMixes, a.exportMonitorCSV);
    m_exportMenu->addSeparator();
    add(m_exportMenu, QStringLiteral("Print…"), true, a.printDocument);
}

void EditorToolbar::fillViewAndStatusMenu()
{
    // Rebuilt from scratch, because the titles depend on which panels are visible and on the
    // preflight issues at this moment.
    m_viewMenu->clear();
    const qreal ratio = devicePixelRatioF();
    const QColor ink = palette().color(QPalette::ButtonText);
    const EditorPanels panels = m_navigation.visiblePanels();
    // A local pointer lets the handlers below capture the navigation itself. It stays valid as
    // long as the toolbar's own reference does.
    EditorNavigation* navigation = &m_navigation;

    QAction* library =
        m_viewMenu->addAction(glyph(QStringLiteral("sidebar.left"), ink, ratio),
                              EditorToolbarModel::symbolLibraryMenuTitle(panels.sidebarVisible));
    connect(library, &QAction::triggered, this, [navigation] { navigation->toggleSymbolLibrary(); });
    QAction* pane = m_viewMenu->addAction(
        glyph(QStringLiteral("rectangle.split.2x1"), ink, ratio),
        EditorToolbarModel::productionDataMenuTitle(m_navigation.isProductionDataVisible()));
    connect(pane, &QAction::triggered, this, [navigation] { navigation->toggleProductionData(); });
    QAction* inspector =
        m_viewMenu->addAction(glyph(QStringLiteral("sidebar.right"), ink, ratio),
                              EditorToolbarModel::inspectorMenuTitle(panels.inspectorVisible));
    connect(inspector, &QAction::triggered, this, [navigation] { navigation->toggleInspector(); });
    m_viewMenu->addSeparator();

    const int actionable = EditorToolbarModel::actionableCount(m_session.preflightIssues());
    const QString symbol = EditorToolbarModel::preflightStatusSymbol(actionable);
    // With no actionable issues the symbol has the accent colour, and from one issue on it is
    // amber. The title and symbol come from the same count, so they agree with each other.
    QAction* status =
        m_viewMenu->addAction(glyph(symbol, actionable == 0 ? AppTheme::accent() : AppTheme::amber(), ratio),
                              EditorToolbarModel::preflightStatusTitle(actionable));
    // Keeps the symbol's name readable from the action, as the icon itself is just a pixmap.
    status->setData(symbol);
    connect(status, &QAction::triggered, this, [navigation] { navigation->revealPreflight(); });
}

} // namespace tarvelo
