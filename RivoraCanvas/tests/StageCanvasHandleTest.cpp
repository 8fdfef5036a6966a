// Event scripts for the resize and rotation handles of one symbol and of a group.

#include "CanvasTestSupport.h"

#include <RivoraCanvas/CanvasGroupTransform.h>

#include <cmath>
#include <numbers>

using namespace rivora;
using namespace rivora::canvastest;
using Inspector = StageCanvasViewInspector;

namespace {

using HandleTest = CanvasTest;

// View coordinates grow downward, so positive degrees turn clockwise on screen and -90 lies
// straight above the centre.
QPointF onCircle(const QPointF& centre, double radius, double degrees)
{
    const double t = degrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(t), std::sin(t)) * radius;
}

TEST_F(HandleTest, SingleResizeKeepsTheAspectUnlessShiftIsHeld)
{
    // The copy stays valid whatever happens to the project's list later, and serves as the
    // reference for the results.
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0, 2000, 1000)); // twice as wide as tall
    show();
    view->setSelection({item.id});
    const QRectF r = rectOf(item.id);
    // The handle sits 5 points outside the corner on both axes, while the anchor is the opposite
    // corner of the symbol's own rectangle, without that gap.
    const QPointF handle = r.adjusted(-5, -5, 5, 5).bottomRight();
    const QPointF anchor = r.topLeft();
    const double scale = view->viewport().scale();
    // With the aspect kept, the largest 2:1 box inside the pointer's box wins: {400, 100} gives
    // 200 by 100. The minimum applies before the aspect, so a width of 2 becomes 16 and the height
    // follows as 8, below 16. Only with Shift does each side have its own minimum. Past the anchor
    // the distances count without sign: 100 and 60 give 100 by 50.
    const struct {
        const char* name;
        QPointF box; // pointer minus anchor
        Qt::KeyboardModifiers modifiers;
        QSizeF points; // resulting size in view points
    } cases[] = {
        {"wider than the aspect: height rules", {400, 100}, Qt::NoModifier, {200, 100}},
        {"taller than the aspect: width rules", {100, 400}, Qt::NoModifier, {100, 50}},
        {"toward the anchor: 16 points, then the aspect", {2, 100}, Qt::NoModifier, {16, 8}},
        {"Shift: sides change on their own", {300, 30}, Qt::ShiftModifier, {300, 30}},
        {"Shift: each at least 16 points", {3, 5}, Qt::ShiftModifier, {16, 16}},
        {"past the anchor: grows on the same side", {-100, -60}, Qt::NoModifier, {100, 50}},
    };
    for (const auto& c : cases) {
        log.clear();
        // The same handle works for every row because the view only reports the wanted transform
        // and leaves the symbol in its project as it was.
        press(*view, handle);
        ASSERT_TRUE(Inspector::hasInteraction(*view)) << c.name;
        EXPECT_EQ(view->currentCursor(), StageCanvasView::Cursor::nwseResize);
        moveTo(*view, anchor + c.box, c.modifiers);
        release(*view, anchor + c.box, c.modifiers);
        ASSERT_EQ(log.calls, QStringList{QStringLiteral("transform")}) << c.name;
        const PlotItem& result = log.transforms[0][0];
        EXPECT_EQ(result.id, item.id);
        // The result is in millimetres; the viewport's scale turns it into view points for the
        // comparison.
        EXPECT_NEAR(result.size.width * scale, c.points.width(), 1e-9) << c.name;
        EXPECT_NEAR(result.size.height * scale, c.points.height(), 1e-9) << c.name;
        // The box hangs from the anchor toward the dragged corner.
        const QPointF centre = view->viewport().screenPoint(result.position);
        // A symbol's position is its centre, so half the new size is added to the anchor. In the
        // row past the anchor this proves that the box is not flipped to the other side.
        EXPECT_NEAR(centre.x(), anchor.x() + c.points.width() / 2, 1e-9) << c.name;
        EXPECT_NEAR(centre.y(), anchor.y() + c.points.height() / 2, 1e-9) << c.name;
        EXPECT_EQ(view->selection(), QSet<QUuid>{item.id});
    }
}

TEST_F(HandleTest, HandleRadiusAndReleasesWithoutChange)
{
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0, 2000, 1000));
    show();
    view->setSelection({item.id});
    const QPointF corner = rectOf(item.id).adjusted(-5, -5, 5, 5).bottomRight();
    // The offsets are distances of 9.992 and 10.016 points, so the radius is measured as a circle
    // and not per axis.
    const struct {
        const char* name;
        QPointF point;
        bool grabs;
    } cases[] = {
        {"just within 10 points", corner + QPointF(6, 7.99), true},
        {"just past 10 points", corner + QPointF(6, 8.02), false},
    };
    for (const auto& c : cases) {
        press(*view, c.point);
        EXPECT_EQ(Inspector::hasInteraction(*view), c.grabs) << c.name;
        release(*view, c.point);
    }
    // Pressing on a handle and letting go unmoved, or dragging back, asks nothing.
    view->setSelection({item.id});
    // Cleared after the selection has been restored, so that nothing the presses above caused is
    // counted below.
    log.clear();
    // For a single symbol the rotation handle sits 30 points above the middle of the top edge.
    const QPointF rotation(rectOf(item.id).center().x(), rectOf(item.id).top() - 30);
    press(*view, rotation);
    release(*view, rotation);
    press(*view, rotation);
    // The angle is not zero on the way, so the release has to compare the final state with the
    // start instead of remembering that something moved.
    moveTo(*view, rotation + QPointF(40, 0));
    moveTo(*view, rotation);
    release(*view, rotation);
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(HandleTest, RotationSnapsToFifteenDegreesUnlessAltIsHeld)
{
    // 22 is 7 away from 15 and 8 from 30, and for 23 it is the reverse. The sum is what gets
    // rounded: 10 + 22 = 32 becomes 30. Results lie above -180 and up to 180, so 190 turns into
    // -170, -180 into 180, and 195 into -165.
    const struct {
        const char* name;
        double start;
        double turn;
        Qt::KeyboardModifiers modifiers;
        double expected;
    } cases[] = {
        {"22 degrees", 0, 22, Qt::NoModifier, 15},
        {"23 degrees", 0, 23, Qt::NoModifier, 30},
        {"22 degrees with Alt", 0, 22, Qt::AltModifier, 22},
        {"from 10 by 22: the result is rounded", 10, 22, Qt::NoModifier, 30},
        {"summing to 190 with Alt", 170, 20, Qt::AltModifier, -170},
        {"summing to -180", -170, -10, Qt::NoModifier, 180},
        {"summing to 190, rounded to 195", 170, 20, Qt::NoModifier, -165},
    };
    for (const auto& c : cases) {
        // A new project for each row, because the starting rotation differs.
        RivoraProject p = stageProject();
        PlotItem item = box(p.layers.first().id, 0, 0, 1000, 600);
        item.rotationDegrees = c.start;
        p.items.append(item);
        view->setProject(p);
        view->show();
        view->setSelection({item.id});
        log.clear();
        const QPointF centre = view->viewport().screenPoint(item.position);
        // The handle stays straight above the centre even when the symbol is already turned, so
        // every row starts at -90 degrees.
        const QPointF handle(centre.x(), view->viewport().screenRect(item).top() - 30);
        const double radius = centre.y() - handle.y();
        press(*view, handle);
        ASSERT_TRUE(Inspector::hasInteraction(*view)) << c.name;
        EXPECT_EQ(view->currentCursor(), StageCanvasView::Cursor::rotation);
        // The pointer ends on the circle through the handle, so the angle it has travelled is
        // exactly `turn`.
        const QPointF end = onCircle(centre, radius, -90 + c.turn);
        moveTo(*view, end, c.modifiers);
        release(*view, end, c.modifiers);
        ASSERT_EQ(log.transforms.size(), 1) << c.name;
        EXPECT_NEAR(log.transforms[0][0].rotationDegrees, c.expected, 1e-9) << c.name;
        // Turning a single symbol about its own centre must not move it, not even by a rounding
        // error.
        EXPECT_EQ(log.transforms[0][0].position, item.position) << c.name;
    }
}

TEST_F(HandleTest, GroupHandlesRotateAndScaleAboutTheCentre)
{
    PlotItem a = box(layer, -2000, 0, 1000, 1000);
    a.rotationDegrees = 10;
    const PlotItem b = box(layer, 2000, 1000, 600, 400);
    project.items << a << b;
    show();
    view->setSelection({a.id, b.id});
    const QList<PlotItem> items{a, b};
    // The pivot is the centre of the bounds in stage millimetres; the frame that carries the
    // handles is computed separately, in view points.
    const StagePoint centre = CanvasGroupTransform::bounds(items)->center();
    const QPointF screenCentre = view->viewport().screenPoint(centre);
    // The group frame is 8 points wider on each side than the united rectangles, and its rotation
    // handle sits 25 points above it, not 30 as for one symbol.
    const QRectF frame = rectOf(a.id).united(rectOf(b.id)).adjusted(-8, -8, 8, 8);

    // Rotation: the angle turned is rounded, not the resulting rotations.
    const QPointF handle(frame.center().x(), frame.top() - 25);
    // Measured instead of taken as -90, because the middle of the frame is not assumed to lie
    // exactly above the pivot.
    const double startAngle =
        std::atan2(handle.y() - screenCentre.y(), handle.x() - screenCentre.x()) * 180 / std::numbers::pi;
    const double radius = std::hypot(handle.x() - screenCentre.x(), handle.y() - screenCentre.y());
    // -38 is 2.53 steps of 15 and rounds to -45. Symbol a starts at 10, so a turn of 15 leaves it
    // at 25, which is no multiple of 15.
    const struct {
        double turn;
        Qt::KeyboardModifiers modifiers;
        double applied;
    } rotations[] = {{22, Qt::NoModifier, 15}, {22, Qt::AltModifier, 22}, {-38, Qt::NoModifier, -45}};
    for (const auto& c : rotations) {
        log.clear();
        press(*view, handle);
        const QPointF end = onCircle(screenCentre, radius, startAngle + c.turn);
        moveTo(*view, end, c.modifiers);
        release(*view, end, c.modifiers);
        ASSERT_EQ(log.transforms.size(), 1) << c.turn;
        // Computed from the untouched items with the transform helper, so this checks the angle
        // and pivot the view uses, not the rotation formula itself.
        const QList<PlotItem> expected = CanvasGroupTransform::rotated(items, c.applied, centre);
        ASSERT_EQ(log.transforms[0].size(), 2);
        // The comparison by index relies on the report keeping the order of the project's items.
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(log.transforms[0][i].rotationDegrees, expected[i].rotationDegrees, 1e-6) << c.turn;
            EXPECT_NEAR(log.transforms[0][i].position.x, expected[i].position.x, 1e-6) << c.turn;
            EXPECT_NEAR(log.transforms[0][i].position.y, expected[i].position.y, 1e-6) << c.turn;
        }
    }

    // Resize: twice the press distance from the centre doubles the group, whichever corner.
    log.clear();
    const QPointF corner = frame.topLeft();
    press(*view, corner);
    // The factor is the pointer's distance from the centre divided by its distance at the press,
    // here 2.
    const QPointF doubled = screenCentre + (corner - screenCentre) * 2;
    moveTo(*view, doubled);
    release(*view, doubled);
    ASSERT_EQ(log.transforms.size(), 1);
    EXPECT_NEAR(log.transforms[0][0].size.width, 2000, 1e-6);
    EXPECT_NEAR(log.transforms[0][1].size.height, 800, 1e-6);
    // Positions scale about the centre along with the sizes; otherwise the symbols would grow into
    // each other.
    EXPECT_NEAR(log.transforms[0][1].position.x, centre.x + (2000 - centre.x) * 2, 1e-6);

    // Shrinking stops when the smallest side reaches 10 mm.
    log.clear();
    press(*view, corner);
    // This alone would shrink b's height from 400 to 0.4 mm. The factor is held at 10 / 400 =
    // 0.025 instead.
    moveTo(*view, screenCentre + (corner - screenCentre) * 0.001);
    release(*view, screenCentre + (corner - screenCentre) * 0.001);
    ASSERT_EQ(log.transforms.size(), 1);
    EXPECT_NEAR(log.transforms[0][1].size.height, 10, 1e-6);
}

TEST_F(HandleTest, EscapeDuringAHandleDragClearsTheSelectionAndTheReleaseStillReports)
{
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0, 2000, 1000));
    show();
    view->setSelection({item.id});
    const QPointF corner = rectOf(item.id).adjusted(-5, -5, 5, 5).bottomRight();
    press(*view, corner);
    // A real change in size, so that the release has something to report.
    moveTo(*view, corner + QPointF(40, 40));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(view->selection().isEmpty());
    release(*view, corner + QPointF(40, 40));
    // The drag keeps its symbols apart from the selection, so clearing the selection does not end
    // it. The transform is reported after the selection, at the release.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("transform")}));

    // Editing switched off during the drag: no request.
    log.clear();
    // Set after the log was cleared, yet the log must stay empty: a selection set from code is not
    // reported to the owner.
    view->setSelection({item.id});
    press(*view, corner);
    moveTo(*view, corner + QPointF(40, 40));
    // Editing was still allowed at the press, so the permission has to be checked again at the
    // release.
    view->setCanEdit(false);
    release(*view, corner + QPointF(40, 40));
    EXPECT_TRUE(log.calls.isEmpty());
}

} // namespace
