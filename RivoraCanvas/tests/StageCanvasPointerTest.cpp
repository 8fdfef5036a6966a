// Event scripts for clicks, marquees, moves, duplicates and pans: each gesture
// makes exactly the owner calls listed, or none.

#include "CanvasTestSupport.h"

#include <RivoraCanvas/CanvasZoom.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QFocusEvent>

using namespace rivora;
using namespace rivora::canvastest;
using Inspector = StageCanvasViewInspector;

namespace {

using PointerTest = CanvasTest;
// log.calls holds the names of the owner calls in the order they came, so comparing whole lists
// catches a missing, an extra and a misplaced call alike. This constant is the list for a gesture
// that reports the selection once.
const QStringList selectionCall{QStringLiteral("selection")};

TEST_F(PointerTest, ClickShiftClickAndEmptyClicksReportTheNewSelection)
{
    // The item is copied out of the list: a reference returned by emplaceBack could dangle as soon
    // as the next symbol makes the list grow.
    const PlotItem a = project.items.emplaceBack(box(layer, -3000, 0));
    const PlotItem b = project.items.emplaceBack(box(layer, 0, 0));
    show();
    // The steps share one view and nothing is reset between them, so each starts from the
    // selection the step before left. Removing b with Shift works because the step above added it;
    // a reordered or inserted step needs its neighbours' expectations worked out again.
    const struct {
        const char* name;
        QUuid target; // null: empty space
        Qt::KeyboardModifiers modifiers;
        QStringList calls;
        QSet<QUuid> selection;
    } steps[] = {
        {"click a", a.id, Qt::NoModifier, selectionCall, {a.id}},
        {"click a again: unchanged, no call", a.id, Qt::NoModifier, {}, {a.id}},
        {"shift-click b adds it", b.id, Qt::ShiftModifier, selectionCall, {a.id, b.id}},
        {"shift-click b removes it", b.id, Qt::ShiftModifier, selectionCall, {a.id}},
        {"shift-click the only selected symbol empties", a.id, Qt::ShiftModifier, selectionCall, {}},
        // The press reports the cleared selection and the marquee reports it again at release.
        {"click empty space, already empty: still reported",
         {},
         Qt::NoModifier,
         {QStringLiteral("selection"), QStringLiteral("selection")},
         {}},
        {"click b", b.id, Qt::NoModifier, selectionCall, {b.id}},
        // No call at the press; the marquee reports the unchanged selection at release.
        {"shift-click empty space", {}, Qt::ShiftModifier, selectionCall, {b.id}},
        {"click empty space",
         {},
         Qt::NoModifier,
         {QStringLiteral("selection"), QStringLiteral("selection")},
         {}},
    };
    for (const auto& step : steps) {
        log.clear();
        // Points are in view coordinates. 400, 560 stands for empty space and has to stay clear of
        // both boxes, which lie at stage y 0.
        click(*view, step.target.isNull() ? QPointF(400, 560) : centreOf(step.target), step.modifiers);
        EXPECT_EQ(log.calls, step.calls) << step.name;
        EXPECT_EQ(view->selection(), step.selection) << step.name;
        // The unchanged click reports nothing, and last() must not be called on an empty list.
        // Where two reports come, the last one has to carry the final selection.
        if (!log.selections.isEmpty()) EXPECT_EQ(log.selections.last(), step.selection) << step.name;
    }
}

TEST_F(PointerTest, TheLaterSymbolInTheListWinsWhateverTheLayerOrder)
{
    const QUuid top = addLayer(project);
    project.layers[0].zIndex = 10; // the first layer is drawn above the second
    project.layers[1].zIndex = 0;
    const PlotItem below = project.items.emplaceBack(box(top, 0, 0));
    const PlotItem above = project.items.emplaceBack(box(layer, 200, 0));
    (void)below;
    show();
    // The press lies 5 points left of the second box's centre, on the side where the first box
    // lies. Neither symbol has a group, so the selection is the hit symbol alone.
    click(*view, centreOf(above.id) - QPointF(5, 0));
    EXPECT_EQ(view->selection(), QSet<QUuid>{above.id});
}

TEST_F(PointerTest, HitMarginAndUnselectableLayers)
{
    const QUuid hidden = addLayer(project, false, false);
    const QUuid lockedLayer = addLayer(project, true, true);
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0));
    const PlotItem onHidden = project.items.emplaceBack(box(hidden, -3000, 0));
    const PlotItem onLocked = project.items.emplaceBack(box(lockedLayer, 3000, 0));
    // A symbol's own lock differs from its layer's: this one can still be selected by a press,
    // while an unlocked symbol on the locked layer cannot.
    PlotItem locked = box(layer, 0, 2500);
    locked.isLocked = true;
    project.items.append(locked);
    show();
    // This is the symbol's rectangle in the view, so the offsets in the table are screen points
    // and not stage units. Hits at 5 and 6 points and misses at 7 pin the margin around the
    // symbol.
    const QRectF r = rectOf(item.id);
    const struct {
        const char* name;
        QPointF point;
        QSet<QUuid> selection;
    } cases[] = {
        {"5 points right of the edge", {r.right() + 5, r.center().y()}, {item.id}},
        {"6 points above the edge", {r.center().x(), r.top() - 6}, {item.id}},
        {"7 points right of the edge", {r.right() + 7, r.center().y()}, {}},
        {"7 points below the edge", {r.center().x(), r.bottom() + 7}, {}},
        {"symbol on a hidden layer", centreOf(onHidden.id), {}},
        {"symbol on a locked layer", centreOf(onLocked.id), {}},
        {"locked symbol: selectable", centreOf(locked.id), {locked.id}},
    };
    for (const auto& c : cases) {
        // A random id that matches no symbol makes every case change the selection. Without it the
        // second case would press the symbol the first one had already selected, and no call would
        // come.
        view->setSelection({QUuid::createUuid()});
        log.clear();
        // The checks run between press and release, because releasing on empty space ends a
        // marquee, which would log a second "selection".
        press(*view, c.point);
        EXPECT_EQ(view->selection(), c.selection) << c.name;
        EXPECT_EQ(log.calls, selectionCall) << c.name;
        release(*view, c.point);
    }
}

// A click on one member takes in its whole group, apart from the member on a hidden layer; a
// member that is itself locked is included. A double click narrows the selection to the symbol
// under the pointer.
TEST_F(PointerTest, GroupsDoubleClicksAndTripleClicks)
{
    PlotItem a = box(layer, -2000, 0);
    PlotItem b = box(layer, 0, 0);
    PlotItem hiddenMember = box(addLayer(project, false), 2000, 0);
    PlotItem lockedMember = box(layer, 0, 2000);
    lockedMember.isLocked = true;
    PlotGroup group{
        QUuid::createUuid(), QStringLiteral("Band"), {a.id, b.id, hiddenMember.id, lockedMember.id}};
    // The loop goes through pointers so that the local items themselves get the group id. It has
    // to run before they are appended, since the list takes copies.
    for (PlotItem* item : {&a, &b, &hiddenMember, &lockedMember})
        item->groupID = group.id;
    PlotItem orphan = box(layer, -4000, 2000);
    // With no matching group to expand to, a click on this symbol selects it alone.
    orphan.groupID = QUuid::createUuid(); // names no group
    project.items << a << b << hiddenMember << lockedMember << orphan;
    project.groups << group;
    show();

    const QSet<QUuid> members{a.id, b.id, lockedMember.id};
    click(*view, centreOf(a.id));
    EXPECT_EQ(view->selection(), members);
    log.clear();
    // All selectable members are selected at this point, so a Shift click on any one of them takes
    // the whole group out, in a single report.
    click(*view, centreOf(b.id), Qt::ShiftModifier);
    EXPECT_EQ(view->selection(), QSet<QUuid>());
    EXPECT_EQ(log.calls, selectionCall);

    click(*view, centreOf(orphan.id));
    EXPECT_EQ(view->selection(), QSet<QUuid>{orphan.id});

    log.clear();
    doubleClick(*view, centreOf(b.id));
    EXPECT_EQ(view->selection(), QSet<QUuid>{b.id});
    EXPECT_EQ(log.doubleClicks, QList<QUuid>{b.id});
    // The selection goes from the orphan to the group's three selectable members and then to b
    // alone, one report each, and the double click is reported after both.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("selection"),
                                      QStringLiteral("doubleClick")}));
    EXPECT_TRUE(log.moves.isEmpty());

    // A double click with Shift acts as a Shift click: no double-click report.
    log.clear();
    view->setSelection({});
    click(*view, centreOf(orphan.id), Qt::ShiftModifier);
    // The Shift click before added the orphan to an empty selection. This second press toggles it
    // out again, which is why the selection ends empty.
    sendMouse(*view, QEvent::MouseButtonDblClick, centreOf(orphan.id), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier);
    release(*view, centreOf(orphan.id), Qt::ShiftModifier);
    EXPECT_TRUE(log.doubleClicks.isEmpty());
    EXPECT_EQ(view->selection(), QSet<QUuid>());

    // Double clicks work when editing is not allowed.
    view->setCanEdit(false);
    log.clear();
    doubleClick(*view, centreOf(orphan.id));
    EXPECT_EQ(log.doubleClicks, QList<QUuid>{orphan.id});
}

TEST_F(PointerTest, MovingReportsOneRequestWithTheSnappedOffset)
{
    // The coordinates are no multiples of 250, half the grid step, so an offset that was rounded
    // can be told from a raw one.
    const PlotItem a = project.items.emplaceBack(box(layer, -3037, 41));
    const PlotItem b = project.items.emplaceBack(box(layer, 1013, 1529));
    PlotItem locked = box(layer, 3000, -2000);
    locked.isLocked = true;
    project.items.append(locked);
    show();
    // A selection set by the owner is not reported back: the log is not cleared after this line,
    // yet the drag below must leave "move" as its only entry. The locked symbol is selected too,
    // but the request must leave it out.
    view->setSelection({a.id, b.id, locked.id});

    // Ctrl: the raw offset, no grid rounding. Pressing on a member keeps the selection.
    const QPointF start = centreOf(a.id);
    const QPointF end = start + QPointF(61, 29);
    dragAlong(*view, start, end, Qt::ControlModifier);
    // An assertion that stops the test, because the lines below index the first move.
    ASSERT_EQ(log.calls, QStringList{QStringLiteral("move")});
    const StageViewport vp = view->viewport();
    // Subtracting two converted points cancels the stage's origin and the pan, leaving the
    // pointer's travel in stage units. The viewport must be the one the drag ran in.
    const StagePoint raw{vp.stagePoint(end).x - vp.stagePoint(start).x,
                         vp.stagePoint(end).y - vp.stagePoint(start).y};
    EXPECT_EQ(log.moves[0].first, (QSet<QUuid>{a.id, b.id}));
    EXPECT_NEAR(log.moves[0].second.x, raw.x, 1e-9);
    EXPECT_NEAR(log.moves[0].second.y, raw.y, 1e-9);

    // Without Ctrl the offset is snapped to the stage and the other symbols,
    // with a threshold of 8 points, or rounded to half the 500 mm grid.
    log.clear();
    // The same start point works again because the view only asks for a move: its project stays as
    // it was until the owner sets a changed one.
    dragAlong(*view, start, end);
    ASSERT_EQ(log.moves.size(), 1);
    // The expected value comes from the resolver itself, given the raw offset. Dividing by the
    // scale turns 8 screen points into stage units: at a scale of 0.05 they would be 160. The
    // first flag is grid snapping, switched off in the second call to match the view.
    const auto snapped =
        CanvasSnapResolver::resolve(view->project(), {a.id, b.id}, true, false, false, raw, 8 / vp.scale());
    EXPECT_EQ(log.moves[0].second, snapped.offset);
    view->setGridSnappingEnabled(false);
    log.clear();
    dragAlong(*view, start, end);
    const auto free =
        CanvasSnapResolver::resolve(view->project(), {a.id, b.id}, false, false, false, raw, 8 / vp.scale());
    EXPECT_EQ(log.moves[0].second, free.offset);
    // After the release no trace of the drag may stay in the view, neither guides nor an offset
    // that would draw the symbols displaced.
    EXPECT_TRUE(Inspector::guides(*view).isEmpty());
    EXPECT_EQ(Inspector::dragOffset(*view), StagePoint::zero());
}

// Each case selects the pressed symbol beforehand, so the press has no selection change to report
// and the log must stay wholly empty.
TEST_F(PointerTest, GesturesThatMustNotMoveAnything)
{
    const PlotItem item = project.items.emplaceBack(box(layer, -3000, 0));
    PlotItem locked = box(layer, 3000, 0);
    locked.isLocked = true;
    project.items.append(locked);
    show();
    const QPointF start = centreOf(item.id);
    const struct {
        const char* name;
        QUuid pressed;
        QPointF travel;
        bool canEdit;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"press without movement", item.id, {0, 0}, true, Qt::NoModifier},
        {"a tiny drag that rounds back to zero", item.id, {2, 1}, true, Qt::NoModifier},
        {"a locked symbol", locked.id, {120, 40}, true, Qt::NoModifier},
        {"editing not allowed", item.id, {120, 40}, false, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        // Set anew for each case, as the setting stays on the view from one to the next.
        view->setCanEdit(c.canEdit);
        view->setSelection({c.pressed});
        log.clear();
        const QPointF from = c.pressed == item.id ? start : centreOf(locked.id);
        dragAlong(*view, from, from + c.travel, c.modifiers);
        EXPECT_TRUE(log.moves.isEmpty() && log.duplicates.isEmpty()) << c.name;
        EXPECT_TRUE(log.calls.isEmpty()) << c.name << " " << log.calls.join(',').toStdString();
    }
    // Away and back to the start: the offset is zero again at release.
    view->setCanEdit(true);
    log.clear();
    // The last case left this symbol selected, so the press reports nothing. Editing had to be
    // allowed again first, or the drag would be refused for that reason and the check would prove
    // nothing.
    press(*view, start);
    moveTo(*view, start + QPointF(150, 0));
    moveTo(*view, start);
    release(*view, start);
    EXPECT_TRUE(log.calls.isEmpty());
}

// Only the modifiers of the last mouse move count. In the third case Alt is down at the press, at
// the first move and at the release but not at the move to 130, 30, and the result is a plain
// move.
TEST_F(PointerTest, OptionAtTheLastDragEventDecidesDuplicate)
{
    const PlotItem item = project.items.emplaceBack(box(layer, -3000, 0));
    show();
    view->setSelection({item.id});
    const QPointF start = centreOf(item.id);
    const struct {
        const char* name;
        Qt::KeyboardModifiers atPress;
        Qt::KeyboardModifiers atLastDrag;
        Qt::KeyboardModifiers atRelease;
        const char* call;
    } cases[] = {
        {"Alt held throughout", Qt::AltModifier, Qt::AltModifier, Qt::AltModifier, "duplicate"},
        {"Alt pressed after the drag began", Qt::NoModifier, Qt::AltModifier, Qt::NoModifier, "duplicate"},
        {"Alt let go before the last drag event", Qt::AltModifier, Qt::NoModifier, Qt::AltModifier, "move"},
        {"Alt only at release", Qt::NoModifier, Qt::NoModifier, Qt::AltModifier, "move"},
    };
    for (const auto& c : cases) {
        log.clear();
        press(*view, start, c.atPress);
        // This first move starts the drag with the modifiers of the press, so the next one can
        // change them while it is under way.
        moveTo(*view, start + QPointF(60, 0), c.atPress);
        moveTo(*view, start + QPointF(130, 30), c.atLastDrag);
        release(*view, start + QPointF(130, 30), c.atRelease);
        EXPECT_EQ(log.calls, QStringList{QString::fromLatin1(c.call)}) << c.name;
        // Picks the list that matches the expected call, so that the one request and its symbol
        // are checked the same way for both outcomes.
        const auto& requests =
            QString::fromLatin1(c.call) == QStringLiteral("move") ? log.moves : log.duplicates;
        ASSERT_EQ(requests.size(), 1) << c.name;
        EXPECT_EQ(requests[0].first, QSet<QUuid>{item.id}) << c.name;
    }
}

// The Escape key empties the selection but leaves the drag running. The drag keeps the symbols it
// began with, so its request still names the symbol although the selection is empty by then.
TEST_F(PointerTest, EscapeDuringAMoveClearsTheSelectionAndTheMoveStillReports)
{
    const PlotItem item = project.items.emplaceBack(box(layer, -3000, 0));
    show();
    view->setSelection({item.id});
    const QPointF start = centreOf(item.id);
    press(*view, start);
    moveTo(*view, start + QPointF(100, 0));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(view->selection(), QSet<QUuid>());
    moveTo(*view, start + QPointF(130, 0));
    release(*view, start + QPointF(130, 0));
    // The order matters: the cleared selection is reported at the key press, the move not before
    // the release.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("move")}));
    EXPECT_EQ(log.moves[0].first, QSet<QUuid>{item.id});

    // The cancel action itself drops a move without a request.
    log.clear();
    // Escape emptied the selection above. Without this line the press would select the symbol and
    // log a call, and the empty log expected below would fail.
    view->setSelection({item.id});
    press(*view, start);
    moveTo(*view, start + QPointF(100, 0));
    // True says that there was an operation to cancel. The release that follows finds no drag and
    // must stay silent.
    EXPECT_TRUE(view->cancelOperation());
    release(*view, start + QPointF(100, 0));
    EXPECT_TRUE(log.calls.isEmpty());
}

// Touching is enough, whichever way the rectangle is dragged: the first case reaches just 2 points
// into a corner. A locked symbol is taken, a hidden one is not.
TEST_F(PointerTest, MarqueeSelectsWhatItTouches)
{
    const PlotItem a = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem b = project.items.emplaceBack(box(layer, 2000, 0));
    PlotItem locked = box(layer, 0, 2500);
    locked.isLocked = true;
    project.items.append(locked);
    const PlotItem hidden = project.items.emplaceBack(box(addLayer(project, false), -2000, 2500));
    // Above the stage, wholly in the header band.
    const PlotItem inHeader = project.items.emplaceBack(box(layer, 4500, -4950, 400, 400));
    show();
    // Precondition of the header case: the symbol ends above y 52, where the header band stops.
    // That drag runs up to y 10, yet the part of the marquee inside the band must not count.
    ASSERT_LT(rectOf(inHeader.id).bottom(), 52);
    // The rectangles are read after show() because they depend on the viewport in use.
    const QRectF ra = rectOf(a.id);
    const QRectF rl = rectOf(locked.id);
    const struct {
        const char* name;
        QPointF from;
        QPointF to;
        Qt::KeyboardModifiers modifiers;
        QSet<QUuid> before;
        QSet<QUuid> expected;
    } cases[] = {
        {"touching one corner",
         ra.bottomRight() + QPointF(30, 30),
         ra.bottomRight() - QPointF(2, 2),
         {},
         {},
         {a.id}},
        {"dragged up and left",
         rl.bottomRight() + QPointF(20, 20),
         ra.topLeft() + QPointF(5, 5),
         {},
         {},
         {a.id, locked.id}},
        {"dragged down and right",
         ra.topLeft() - QPointF(20, 20),
         rl.bottomRight() + QPointF(5, 5),
         {},
         {},
         {a.id, locked.id}},
        {"Shift unites",
         ra.topLeft() - QPointF(20, 20),
         ra.center(),
         Qt::ShiftModifier,
         {b.id},
         {a.id, b.id}},
        {"hidden symbols are not selected",
         centreOf(hidden.id) + QPointF(60, 60),
         centreOf(hidden.id),
         {},
         {a.id},
         {}},
        {"cut at the header band",
         QPointF(rectOf(inHeader.id).center().x(), 300),
         QPointF(rectOf(inHeader.id).left(), 10),
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // The earlier selection matters twice: Shift must keep b and add a, while in the hidden
        // case a has to go although the marquee finds nothing.
        view->setSelection(c.before);
        log.clear();
        dragAlong(*view, c.from, c.to, c.modifiers);
        EXPECT_EQ(view->selection(), c.expected) << c.name;
        // Without Shift the press on empty space reports the cleared selection first.
        EXPECT_EQ(log.calls, c.modifiers.testFlag(Qt::ShiftModifier)
                                 ? selectionCall
                                 : (QStringList{QStringLiteral("selection"), QStringLiteral("selection")}))
            << c.name;
    }
}

TEST_F(PointerTest, SpacePansFromAnywhereAndFocusLossRevertsIt)
{
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0));
    // Enlarges the stage so that the pan has room to move; at its limits it would be clamped and
    // the exact offsets below would not hold.
    view->setZoomFactor(3);
    show();
    view->setFocus();
    const QPointF before = view->panOffset();

    QTest::keyPress(view.get(), Qt::Key_Space);
    EXPECT_EQ(view->currentCursor(), StageCanvasView::Cursor::openHand);
    press(*view, {400, 20}); // in the header band
    EXPECT_TRUE(Inspector::isPanning(*view));
    EXPECT_EQ(view->currentCursor(), StageCanvasView::Cursor::closedHand);
    moveTo(*view, {370, 60});
    // The pan follows the pointer one to one: from 400, 20 to 370, 60 is -30 across and 40 down.
    EXPECT_EQ(view->panOffset(), before + QPointF(-30, 40));
    release(*view, {370, 60});
    EXPECT_EQ(view->panOffset(), before + QPointF(-30, 40));
    EXPECT_TRUE(log.calls.isEmpty());
    // Releasing the button ends the pan but not the armed state, which lasts as long as Space is
    // held. The right press below relies on it.
    EXPECT_TRUE(Inspector::isSpacePressed(*view));

    // A right press while Space is held pans too, instead of asking for a menu.
    const QPointF held = view->panOffset();
    press(*view, centreOf(item.id), Qt::NoModifier, Qt::RightButton);
    // A move event names no button of its own; the button held during the move is passed in the
    // last argument.
    sendMouse(*view, QEvent::MouseMove, centreOf(item.id) + QPointF(10, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(view->panOffset(), held + QPointF(10, 0));
    // Mouse events sent straight to the widget bring no context menu event with them, so the test
    // sends one itself to see that no menu is asked for.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centreOf(item.id).toPoint());
    QApplication::sendEvent(view.get(), &menu);
    release(*view, centreOf(item.id), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(log.calls.isEmpty());

    // Losing focus or the window's activation reverts a running pan and disarms Space.
    for (const QEvent::Type type : {QEvent::FocusOut, QEvent::WindowDeactivate}) {
        // Armed again in each round, because the focus loss or deactivation of the round before
        // disarmed Space.
        QTest::keyPress(view.get(), Qt::Key_Space);
        const QPointF start = view->panOffset();
        press(*view, {400, 300});
        moveTo(*view, {300, 250});
        // The pan must really have moved, or finding it at its start afterwards would show
        // nothing.
        ASSERT_NE(view->panOffset(), start);
        if (type == QEvent::FocusOut) {
            QFocusEvent focus(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(view.get(), &focus);
        } else {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(view.get(), &deactivate);
        }
        EXPECT_EQ(view->panOffset(), start);
        EXPECT_FALSE(Inspector::isPanning(*view));
        EXPECT_FALSE(Inspector::isSpacePressed(*view));
        // The button is let go after the pan was reverted; this late release must not bring the
        // dropped offset back.
        release(*view, {300, 250});
        EXPECT_EQ(view->panOffset(), start);
    }
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(PointerTest, EscapeRevertsAPanAndSpaceIsIgnoredDuringAMove)
{
    const PlotItem item = project.items.emplaceBack(box(layer, -300, 0));
    view->setZoomFactor(3);
    show();
    view->setFocus();
    QTest::keyPress(view.get(), Qt::Key_Space);
    // Escape has nothing to revert while Space is merely held, so it must leave the pan armed for
    // the press that follows.
    QTest::keyClick(view.get(), Qt::Key_Escape); // armed, no pan yet: ignored
    EXPECT_TRUE(Inspector::isSpacePressed(*view));
    const QPointF start = view->panOffset();
    press(*view, {400, 300});
    moveTo(*view, {350, 320});
    // During a pan the same key puts back the offset from before the press and ends the gesture,
    // ahead of the button's release.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(view->panOffset(), start);
    EXPECT_FALSE(Inspector::isPanning(*view));
    release(*view, {350, 320});
    // An auto-repeated release of a held Space does not disarm.
    QTest::keyPress(view.get(), Qt::Key_Space);
    // The last argument marks the event as auto-repeat. A held key can send such releases without
    // being let go, and taking them for real would disarm the pan in the middle of a hold.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(view.get(), &repeat);
    EXPECT_TRUE(Inspector::isSpacePressed(*view));
    QTest::keyRelease(view.get(), Qt::Key_Space);
    EXPECT_FALSE(Inspector::isSpacePressed(*view));

    // Space pressed while a symbol is dragged changes nothing.
    view->setSelection({});
    log.clear();
    const QPointF from = centreOf(item.id);
    // The selection was emptied above, so this press selects the symbol, giving the first entry of
    // the log, and begins the drag that Space then must not turn into a pan.
    press(*view, from);
    QTest::keyPress(view.get(), Qt::Key_Space);
    EXPECT_FALSE(Inspector::isSpacePressed(*view));
    moveTo(*view, from + QPointF(90, 0));
    release(*view, from + QPointF(90, 0));
    // Space never armed a pan here, so letting it go after the drag must add nothing to the log
    // either.
    QTest::keyRelease(view.get(), Qt::Key_Space);
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("move")}));
}

} // namespace
