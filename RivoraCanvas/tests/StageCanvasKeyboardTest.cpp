// Event scripts for keys, scrolling and pinching.

#include "CanvasTestSupport.h"

#include <RivoraCanvas/CanvasZoom.h>

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

using namespace rivora;
using namespace rivora::canvastest;
using Inspector = StageCanvasViewInspector;

namespace {

using KeyboardTest = CanvasTest;

// An ordinary wheel fills only the angle; a precise device fills both the pixels and the angle.
// Passing an empty point for the pixels stands for the ordinary wheel.
void wheel(QWidget& view, const QPointF& at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, view.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&view, &event);
}

TEST_F(KeyboardTest, ArrowsNudgeAndDeleteKeysDeleteTheEditableSelection)
{
    const PlotItem a = project.items.emplaceBack(box(layer, -2000, 0));
    PlotItem locked = box(layer, 2000, 0);
    locked.isLocked = true;
    project.items.append(locked);
    show();
    // Offsets are in millimetres, 100 or 10 with Shift, whatever the grid. The stage's y axis
    // points down, so Up is negative.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        StagePoint offset;
    } nudges[] = {
        {Qt::Key_Left, Qt::NoModifier, {-100, 0}},   {Qt::Key_Right, Qt::NoModifier, {100, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, -100}},     {Qt::Key_Down, Qt::NoModifier, {0, 100}},
        {Qt::Key_Left, Qt::ShiftModifier, {-10, 0}}, {Qt::Key_Right, Qt::ShiftModifier, {10, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -10}},   {Qt::Key_Down, Qt::ShiftModifier, {0, 10}},
    };
    // The locked symbol is selected on purpose: the requests below must leave it out without being
    // refused as a whole.
    view->setSelection({a.id, locked.id});
    for (const auto& n : nudges) {
        log.clear();
        QTest::keyClick(view.get(), n.key, n.modifiers);
        ASSERT_EQ(log.calls, QStringList{QStringLiteral("move")}) << n.key;
        EXPECT_EQ(log.moves[0].first, QSet<QUuid>{a.id});
        EXPECT_EQ(log.moves[0].second, n.offset) << n.key;
    }
    // Both keys have to do the same, and again only the unlocked symbol is named.
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        log.clear();
        QTest::keyClick(view.get(), key);
        EXPECT_EQ(log.calls, QStringList{QStringLiteral("delete")});
        EXPECT_EQ(log.deletions[0], QSet<QUuid>{a.id});
    }
    // Only locked symbols selected, or editing not allowed: nothing is asked.
    view->setSelection({locked.id});
    log.clear();
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Down})
        QTest::keyClick(view.get(), key);
    view->setSelection({a.id});
    view->setCanEdit(false);
    // With editing off, Escape is silent as well and leaves the selection alone, as does the
    // select-all key below.
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Escape})
        QTest::keyClick(view.get(), key);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(',').toStdString();
    EXPECT_EQ(view->selection(), QSet<QUuid>{a.id});
}

TEST_F(KeyboardTest, SelectAllAndEscape)
{
    const PlotItem a = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem b = project.items.emplaceBack(box(layer, 0, 0));
    PlotItem locked = box(layer, 2000, 0);
    locked.isLocked = true;
    project.items.append(locked);
    // The symbol on this added layer must be missing from the select-all result, just like the
    // locked one.
    project.items.append(box(addLayer(project, false), 0, 2000));
    show();
    // The explicit flags type on the first entry is needed because both elements of the braced
    // list must have the same type; the plain enumerator would not match the combined flags.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        view->setSelection({});
        log.clear();
        QTest::keyClick(view.get(), Qt::Key_A, modifiers);
        // One report for the whole selection, not one for each symbol.
        EXPECT_EQ(log.calls, QStringList{QStringLiteral("selection")});
        EXPECT_EQ(view->selection(), (QSet<QUuid>{a.id, b.id}));
    }
    log.clear();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Escape); // reported even when already empty
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("selection")}));
    EXPECT_TRUE(view->selection().isEmpty());
    // Plain A types nothing into the canvas.
    log.clear();
    QTest::keyClick(view.get(), Qt::Key_A);
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(KeyboardTest, WheelAndPinchZoomAboutThePointer)
{
    show();
    const qreal e = std::exp(1.0);
    // The factor is e to the power of 0.005 per unit, and a notch of 120 counts as ten units. When
    // pixels are present they decide: the row with 1 pixel and an angle of 8 counts as one unit,
    // not as 8 / 12.
    const struct {
        const char* name;
        QPoint pixels;
        QPoint angle;
        qreal factor;
    } cases[] = {
        {"one wheel notch", {}, {0, 120}, std::pow(e, 0.05)},
        {"one notch back", {}, {0, -120}, std::pow(e, -0.05)},
        {"a precise unit", {0, 1}, {0, 8}, std::pow(e, 0.005)},
        {"precise, ten units", {0, 10}, {0, 80}, std::pow(e, 0.05)},
    };
    const QPointF pointer(250, 200);
    for (const auto& c : cases) {
        // Zoom and pan are reset for every row, before the log is cleared, so the rows do not
        // build on each other. At 2 the stage overflows, which leaves the pan free to hold the
        // point.
        view->setZoomFactor(2);
        Inspector::setPan(*view, {});
        log.clear();
        const StagePoint under = view->viewport().stagePoint(pointer);
        wheel(*view, pointer, c.pixels, c.angle, Qt::ControlModifier);
        ASSERT_EQ(log.zooms.size(), 1) << c.name;
        const qreal expected = 2 * c.factor;
        EXPECT_NEAR(log.zooms[0], expected, 1e-12) << c.name;
        // The view applies the new zoom itself as well as reporting it, and both must agree.
        EXPECT_NEAR(view->zoomFactor(), expected, 1e-12) << c.name;
        // With room to pan, the stage point under the pointer stays under it.
        const StagePoint after = view->viewport().stagePoint(pointer);
        EXPECT_NEAR(after.x, under.x, 1e-6) << c.name;
        EXPECT_NEAR(after.y, under.y, 1e-6) << c.name;
    }

    // A pinch of -1 proposes zoom 0, held at the floor; at the floor nothing more is reported.
    view->setZoomFactor(1);
    log.clear();
    // A pinch value is a relative change, so -1 proposes 1 * (1 - 1) = 0, which is raised to 0.25.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer,
                              pointer, view->mapToGlobal(pointer), -1, {});
    QApplication::sendEvent(view.get(), &pinch);
    EXPECT_EQ(log.zooms, QList<qreal>{0.25});
    // The proposal is held at 0.25 again, which is no change, so the owner must hear nothing. The
    // wheel notch after it ends the same way.
    QApplication::sendEvent(view.get(), &pinch);
    wheel(*view, pointer, {}, {0, -120}, Qt::ControlModifier);
    EXPECT_EQ(log.zooms.size(), 1);

    // During a mouse press zooming is swallowed.
    press(*view, {400, 560});
    // Zooming in from the floor would have room to change, so only the press under way can keep
    // the count at 1.
    wheel(*view, pointer, {}, {0, 120}, Qt::ControlModifier);
    release(*view, {400, 560});
    EXPECT_EQ(log.zooms.size(), 1);
}

TEST_F(KeyboardTest, ScrollingPansOnlyAStageThatOverflows)
{
    show();
    wheel(*view, {400, 300}, {}, {0, 120}, Qt::NoModifier);
    EXPECT_EQ(view->panOffset(), QPointF(0, 0)); // the stage fits: left to the parent

    view->setZoomFactor(3);
    // Twelve units of angle move the stage by one point, so 120 gives 10 and -240 gives -20.
    // Pixels are used as they are, and the angle beside them is ignored.
    const struct {
        QPoint pixels;
        QPoint angle;
        QPointF moved;
    } cases[] = {
        {{}, {0, 120}, {0, 10}},
        {{}, {-240, 0}, {-20, 0}},
        {{3, -4}, {24, -32}, {3, -4}},
    };
    for (const auto& c : cases) {
        // The pan adds up over the rows, so each is measured against the offset just before it;
        // the sums stay within the pan limits at zoom 3.
        const QPointF before = view->panOffset();
        wheel(*view, {400, 300}, c.pixels, c.angle, Qt::NoModifier);
        EXPECT_EQ(view->panOffset(), before + c.moved);
    }
    // Neither panning nor a zoom set from code is reported to the owner.
    EXPECT_TRUE(log.calls.isEmpty());
}

} // namespace
