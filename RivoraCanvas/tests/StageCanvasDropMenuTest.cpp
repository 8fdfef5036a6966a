// Event scripts for library drops, context-menu requests and the edit actions.

#include "CanvasTestSupport.h"

#include <RivoraCanvas/CanvasDropPayload.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>

using namespace rivora;
using namespace rivora::canvastest;
using Inspector = StageCanvasViewInspector;

namespace {

using DropMenuTest = CanvasTest;

// Hovers the text at `point` and drops it there; answers whether the hover
// and the drop were accepted.
std::pair<bool, bool> dragAndDrop(QWidget& view, const QString& text, const QPointF& point)
{
    // The events keep only a pointer to the mime data, so it has to outlive all three of them.
    QMimeData data;
    data.setText(text);
    // The enter event's answer is not returned: the view accepts it beside the stage as well, so
    // it says nothing about the point.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    // Read from the move event, which is the one judged by position.
    const bool hovered = move.isAccepted();
    // Sent even when the hover was refused, so the drop handler has to make its own checks. Unlike
    // the hover events, which get whole pixels, the drop carries the fractional point.
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    return {hovered, drop.isAccepted()};
}

void rightClick(QWidget& view, const QPointF& point)
{
    // Sent on its own, without a right-button press before it, so no mouse interaction is under
    // way when the view handles it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point.toPoint(), view.mapToGlobal(point.toPoint()));
    QApplication::sendEvent(&view, &event);
}

TEST_F(DropMenuTest, LibraryDropsOnTheStage)
{
    project.items.append(box(layer, 0, 0));
    show();
    const StageViewport vp = view->viewport();
    const QPointF onStage = vp.screenPoint({750, -250});
    const QPointF inMargin(vp.stageRect().left() - 10, vp.stageRect().center().y());
    // Eight characters for the prefix "tarvelo:" and three for "abc" bring the text to 511. The
    // row with "abcd" has one more and so reaches 512.
    const QString padding(511 - 8 - 3, QLatin1Char('x'));
    // `hovered` and `dropped` differ only in the 512-character row: the length counts at the drop
    // alone, while prefix, position and editing already decide the hover. The prefix is compared
    // with regard to case.
    const struct {
        const char* name;
        QString text;
        QPointF point;
        bool canEdit;
        bool hovered;
        bool dropped;
    } cases[] = {
        {"catalogue symbol", QStringLiteral("tarvelo:tvl.audio.microphone.v1"), onStage, true, true, true},
        {"saved set", QStringLiteral("tarvelo:set:6f1c4a2e-0b7d-4c59-9a3e-2d8f1b6c7e90"), onStage, true, true,
         true},
        {"511 characters", QStringLiteral("tarvelo:abc") + padding, onStage, true, true, true},
        {"512 characters: hovers, refused at the drop", QStringLiteral("tarvelo:abcd") + padding, onStage,
         true, true, false},
        {"no prefix", QStringLiteral("tvl.audio.microphone.v1"), onStage, true, false, false},
        {"prefix in another case", QStringLiteral("Tarvelo:tvl.audio.microphone.v1"), onStage, true, false,
         false},
        {"the margin beside the stage", QStringLiteral("tarvelo:tvl.audio.microphone.v1"), inMargin, true,
         false, false},
        {"the header band", QStringLiteral("tarvelo:tvl.audio.microphone.v1"), QPointF(400, 30), true, false,
         false},
        {"editing not allowed", QStringLiteral("tarvelo:tvl.audio.microphone.v1"), onStage, false, false,
         false},
    };
    for (const auto& c : cases) {
        view->setCanEdit(c.canEdit);
        // Cleared for every row, so that the count below covers this row's drop only.
        log.clear();
        const auto [hovered, dropped] = dragAndDrop(*view, c.text, c.point);
        EXPECT_EQ(hovered, c.hovered) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
        // A drop the view refuses by itself must not reach the owner at all.
        EXPECT_EQ(log.drops.size(), c.dropped ? 1 : 0) << c.name;
        // The marker has to vanish after refused drops too, otherwise it would stay on the stage
        // with no drag left to remove it.
        EXPECT_FALSE(Inspector::dropPoint(*view).has_value()) << c.name;
        // The owner gets the text without the eight characters of the prefix.
        if (c.dropped) EXPECT_EQ(log.drops[0].first, c.text.mid(8)) << c.name;
    }
    // A drop the owner refuses is a failed drop.
    view->setCanEdit(true);
    // The last row logged no drop, so the single entry counted below shows that the owner was
    // asked and that its refusal became the answer of the event.
    log.acceptDrops = false;
    EXPECT_FALSE(dragAndDrop(*view, QStringLiteral("tarvelo:unknown"), onStage).second);
    EXPECT_EQ(log.drops.size(), 1);
}

TEST_F(DropMenuTest, DropPointsAreRoundedToTheFullGrid)
{
    show();
    const QPointF point = view->viewport().screenPoint({740, -260});
    // Converted back from the view point instead of taken as {740, -260}, so that rounding in the
    // conversion is part of the expected value as well.
    const StagePoint exact = view->viewport().stagePoint(point);
    // On the 500 mm grid, 740 is 1.48 steps and goes down to 500, while -260 is -0.52 steps and
    // goes to -500. A spacing of 0 still rounds to whole millimetres as long as snapping is on;
    // with snapping off the point is passed on unrounded.
    const struct {
        const char* name;
        double spacing;
        bool snapping;
        StagePoint expected;
    } cases[] = {
        {"500 mm grid", 500, true, {500, -500}},
        {"snapping off", 500, false, exact},
        {"no grid: 1 mm", 0, true, {std::round(exact.x), std::round(exact.y)}},
    };
    for (const auto& c : cases) {
        // The project is changed in a copy and handed back through setProject(), which keeps the
        // view in step with the new spacing.
        RivoraProject p = view->project();
        p.stage.gridSpacingMillimeters = c.spacing;
        view->setProject(p);
        view->setGridSnappingEnabled(c.snapping);
        log.clear();
        dragAndDrop(*view, QStringLiteral("tarvelo:tvl.audio.wedge.v1"), point);
        ASSERT_EQ(log.drops.size(), 1) << c.name;
        EXPECT_EQ(log.drops[0].second, c.expected) << c.name;
    }
}

TEST_F(DropMenuTest, HoverShowsTheMarkerOnlyOverTheStage)
{
    show();
    QMimeData data;
    data.setText(QStringLiteral("tarvelo:tvl.audio.wedge.v1"));
    const QPointF onStage = view->viewport().screenPoint({0, 0});
    // This point lies beside the stage, so the event is accepted although no marker may be shown
    // yet.
    QDragEnterEvent enter(QPoint(20, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()); // so that the moves onto the stage arrive
    EXPECT_FALSE(Inspector::dropPoint(*view).has_value());
    QDragMoveEvent move(onStage.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    ASSERT_TRUE(Inspector::dropPoint(*view).has_value());
    // The marker stands at the pointer's whole pixel, not at the grid-rounded point that a drop
    // would report.
    EXPECT_EQ(*Inspector::dropPoint(*view), QPointF(onStage.toPoint()));
    saveScreenshot(grab(*view), QStringLiteral("canvas-drop-marker"));
    // Leaving without a drop has to remove the marker too, because no further event of this drag
    // will arrive.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(Inspector::dropPoint(*view).has_value());
    // Hovering alone asks nothing of the owner; only a drop does.
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(DropMenuTest, ContextMenuRequestsNameWhatWasClicked)
{
    PlotItem a = box(layer, -2000, 0);
    PlotItem b = box(layer, 0, 0);
    // Membership is stored on both sides: the group lists its members, and each member carries the
    // group's id.
    PlotGroup group{QUuid::createUuid(), QStringLiteral("Pair"), {a.id, b.id}};
    // The ids have to be set before the items are appended, because the project takes copies.
    a.groupID = group.id;
    b.groupID = group.id;
    const PlotItem c = box(layer, 2500, 0);
    project.items << a << b << c;
    project.groups << group;
    show();
    const StageViewport vp = view->viewport();

    // An unselected member of a group: the whole group is selected and targeted.
    rightClick(*view, centreOf(a.id));
    // The order matters: the selection is reported first, so the owner already knows the new one
    // when it is asked for a menu.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("selection"), QStringLiteral("menu")}));
    // Only a was clicked, yet b is targeted as well, through the shared group.
    EXPECT_EQ(log.menuTargets[0], CanvasContextTarget(CanvasContextItems{{a.id, b.id}}));

    // Inside a larger selection: kept, and all of it targeted.
    view->setSelection({a.id, b.id, c.id});
    log.clear();
    // The clicked symbol is already selected, so there is no selection report, and c stays
    // targeted although it is outside the group of b.
    rightClick(*view, centreOf(b.id));
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("menu")});
    EXPECT_EQ(log.menuTargets[0], CanvasContextTarget(CanvasContextItems{{a.id, b.id, c.id}}));

    // Empty stage: the grid-rounded point; beside the stage: no point. The selection stays.
    log.clear();
    // Each coordinate goes to its nearest grid line: 1240 down to 1000 and 2760 up to 3000.
    rightClick(*view, vp.screenPoint({1240, 2760}));
    rightClick(*view, QPointF(vp.stageRect().right() + 12, 300));
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("menu"), QStringLiteral("menu")}));
    EXPECT_EQ(log.menuTargets[0], CanvasContextTarget(CanvasContextEmpty{StagePoint{1000, 3000}}));
    // The owner is still asked beside the stage, but has to cope with a target that has no point.
    EXPECT_EQ(log.menuTargets[1], CanvasContextTarget(CanvasContextEmpty{std::nullopt}));
    EXPECT_EQ(view->selection(), (QSet<QUuid>{a.id, b.id, c.id}));

    // The header band, or a press under way: no request.
    log.clear();
    rightClick(*view, QPointF(400, 30));
    press(*view, QPointF(400, 560));
    rightClick(*view, centreOf(c.id));
    release(*view, QPointF(400, 560));
    // Only the absence of a menu request is checked here; what the press and release report
    // themselves is of no concern.
    EXPECT_FALSE(log.calls.contains(QStringLiteral("menu")));

    // A menu that comes back is shown; editing not allowed still asks.
    QMenu menu;
    menu.addAction(QStringLiteral("Paste"));
    // The log hands this pointer to the view as the owner's answer, so the menu stays owned by the
    // test.
    log.menu = &menu;
    view->setCanEdit(false);
    // Selected beforehand, so that the right-click changes no selection and the menu request stays
    // the only call.
    view->setSelection({c.id});
    log.clear();
    rightClick(*view, centreOf(c.id));
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("menu")});
    // Visible after the event has returned, so the view opens the menu without waiting for it to
    // close. A blocking exec() would hang the test here.
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST_F(DropMenuTest, EditActionsFollowSelectionAndEditing)
{
    // A copy, not the reference emplaceBack() returns, since the append further down may move the
    // list's storage.
    const PlotItem free = project.items.emplaceBack(box(layer, 0, 0));
    PlotItem locked = box(layer, 2000, 0);
    locked.isLocked = true;
    project.items.append(locked);
    show();
    // Copy needs only a selection, locked or not, and works with editing off. Cut also needs
    // editing and at least one unlocked symbol. Paste ignores the selection and needs editing and
    // something to paste.
    const struct {
        const char* name;
        QSet<QUuid> selection;
        bool canEdit;
        bool pasteAvailable;
        bool copy, cut, paste;
    } cases[] = {
        {"a free symbol", {free.id}, true, true, true, true, true},
        {"only locked symbols", {locked.id}, true, true, true, false, true},
        {"nothing selected", {}, true, true, false, false, true},
        {"nothing to paste", {free.id}, true, false, true, true, false},
        {"editing not allowed", {free.id}, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        view->setCanEdit(c.canEdit);
        view->setSelection(c.selection);
        log.pasteAvailable = c.pasteAvailable;
        EXPECT_EQ(view->isEditActionEnabled(CanvasEditAction::copy), c.copy) << c.name;
        EXPECT_EQ(view->isEditActionEnabled(CanvasEditAction::cut), c.cut) << c.name;
        EXPECT_EQ(view->isEditActionEnabled(CanvasEditAction::paste), c.paste) << c.name;
        // Holds in every row, even with editing off or nothing selected, so it depends on neither.
        EXPECT_TRUE(view->isEditActionEnabled(CanvasEditAction::selectAll)) << c.name;

        // The keys ask the owner exactly when the actions are enabled.
        log.clear();
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        // Built in the order in which the keys are pressed, since the log is compared as a
        // sequence.
        QStringList expected;
        if (c.copy) expected << QStringLiteral("copy");
        if (c.cut) expected << QStringLiteral("cut");
        if (c.paste) expected << QStringLiteral("paste");
        EXPECT_EQ(log.calls, expected) << c.name;
        // A paste by key has no position to offer, so the owner gets an empty point and has to
        // choose the place itself.
        for (const auto& point : log.pastes)
            EXPECT_FALSE(point.has_value()) << c.name;
    }
    view->setProject(stageProject());
    // Editing is still off from the last row, where select-all was enabled, so it is the replaced
    // project that disables it here.
    EXPECT_FALSE(view->isEditActionEnabled(CanvasEditAction::selectAll));
    // Without a paste check nothing counts as pasteable.
    view->setCanEdit(true);
    // Editing was switched on just before, which leaves the missing callback as the only reason
    // for the refusal.
    view->canPaste = nullptr;
    EXPECT_FALSE(view->isEditActionEnabled(CanvasEditAction::paste));
}

TEST(CanvasDropPayload, ReadsStrictSetIdsAndAssetIds)
{
    const QString id = QStringLiteral("6f1c4a2e-0b7d-4c59-9a3e-2d8f1b6c7e90");
    // Only the hyphenated form directly after "set:" is an id, in either letter case.
    // QUuid::fromString() alone would also take braces, so a stricter check is needed. A malformed
    // "set:" payload does not fall back to being an asset id.
    const struct {
        QString payload;
        bool isSet;
        bool isAsset;
    } cases[] = {
        {QStringLiteral("set:") + id, true, false},
        {QStringLiteral("set:") + id.toUpper(), true, false},
        {QStringLiteral("set:{") + id + QLatin1Char('}'), false, false},
        {QStringLiteral("set:") + id + QLatin1Char(' '), false, false},
        {QStringLiteral("set: ") + id, false, false},
        {QStringLiteral("set:urn:uuid:") + id, false, false},
        {QStringLiteral("set:") + QString(id).remove(QLatin1Char('-')), false, false},
        {QStringLiteral("set:6f1c4a2e-0b7d-4c59-9a3e-2d8f1b6c7e9g"), false, false},
        {QStringLiteral("set:00000000-0000-0000-0000-000000000000"), true, false},
        {QStringLiteral("tvl.audio.microphone.v1"), false, true},
        {QString(), false, false},
    };
    for (const auto& c : cases) {
        const auto set = CanvasDropPayload::savedSetID(c.payload);
        EXPECT_EQ(set.has_value(), c.isSet) << c.payload.toStdString();
        // The rows ending in 0000 hold another value than `id` and are left out. For the others,
        // upper and lower case must give the same id.
        if (set && !c.payload.endsWith(QStringLiteral("0000")))
            EXPECT_EQ(*set, QUuid::fromString(id)) << c.payload.toStdString();
        const auto asset = CanvasDropPayload::assetID(c.payload);
        EXPECT_EQ(asset.has_value(), c.isAsset) << c.payload.toStdString();
        // An asset id is passed on unchanged, without any trimming or case folding.
        if (asset) EXPECT_EQ(*asset, c.payload);
    }
}

TEST(CanvasCursors, ResizeAndRotationCursorsAreDrawnWithTheirHotSpotInTheMiddle)
{
    using Cursor = StageCanvasView::Cursor;
    for (const Cursor kind : {Cursor::nwseResize, Cursor::neswResize, Cursor::rotation}) {
        const QCursor cursor = StageCanvasView::cursorFor(kind);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        // The images are 24 pixels wide and high, so a hot spot off (12, 12) would shift every
        // grab away from the drawn centre.
        EXPECT_EQ(cursor.hotSpot(), QPoint(12, 12));
        const QImage image = cursor.pixmap().toImage();
        ASSERT_EQ(image.size(), QSize(24, 24));
        // Enlarged four times, only to make the saved picture easier to look at.
        saveScreenshot(image.scaled(96, 96), QStringLiteral("canvas-cursor-%1").arg(int(kind)));
    }
    // The double arrows run corner to corner: top-left to bottom-right for nwse.
    const QImage nwse = StageCanvasView::cursorFor(Cursor::nwseResize).pixmap().toImage();
    // An alpha above 200 of 255 counts as drawn, which lets a slightly blended edge pixel pass.
    EXPECT_GT(qAlpha(nwse.pixel(12, 12)), 200);
    EXPECT_GT(qAlpha(nwse.pixel(6, 6)), 200);
    // On the other diagonal the pixel has to be fully transparent; this is what tells the two
    // arrows apart.
    EXPECT_EQ(qAlpha(nwse.pixel(18, 6)), 0);
    const QImage nesw = StageCanvasView::cursorFor(Cursor::neswResize).pixmap().toImage();
    // The same two pixels as above with the roles swapped, since this arrow is the mirror image.
    EXPECT_GT(qAlpha(nesw.pixel(18, 6)), 200);
    EXPECT_EQ(qAlpha(nesw.pixel(6, 6)), 0);
    // The rotation arc leaves its centre open.
    const QImage rotation = StageCanvasView::cursorFor(Cursor::rotation).pixmap().toImage();
    EXPECT_EQ(qAlpha(rotation.pixel(12, 12)), 0);
    // Seven pixels left of the centre, where the arc has to pass.
    EXPECT_GT(qAlpha(rotation.pixel(5, 12)), 200);
}

} // namespace
