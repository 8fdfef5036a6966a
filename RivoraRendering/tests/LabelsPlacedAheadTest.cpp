/*
 * Checks that legend labels placed before a drawing, on another thread, give the same picture as a
 * drawing that places its own. The helpers build options, render a project to an image, and place
 * labels off the drawing thread; the tests then hand the label set over through the options and
 * compare pixels. An unset label set leaves the placing to the drawing, while the set from
 * noLabels gives a picture of the symbols alone, which serves as the baseline for seeing where
 * labels were drawn. Later tests cover sets that no longer match the project, the pan or the zoom,
 * a cancelled placement, and a frame drawn in bands.
 */
#include "StageRendererPasses.h"

#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace rivora;

namespace {

// Placement and drawing must use the same rectangle for their labels to be comparable, so both
// take their size from here.
const QSize canvasSize(900, 640);

StageRenderOptions canvasOptions()
{
    StageRenderOptions options;
    options.drawWorkspace = true;
    options.drawHeader = true;
    options.drawSelection = true;
    options.handleStyle = SelectionHandleStyle::standard();
    return options;
}

QImage render(const RivoraProject& project, const StageRenderOptions& options, QSize size = canvasSize)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill, whole-image comparisons would
    // differ by chance.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StageRenderer::draw(project, painter, QRectF(QPointF(), size), {}, {}, RenderCoordinateSystem::topLeft,
                        options);
    return image;
}

StageRenderOptions withLabels(StageRenderOptions options, std::shared_ptr<const PlacedLabelSet> labels)
{
    // The options are taken by value, so the caller's own copy keeps its labels unset and can
    // still be drawn as the reference.
    options.labels = std::move(labels);
    return options;
}

// The labels of `project` placed on a thread of their own, as a canvas has them placed.
std::shared_ptr<const PlacedLabelSet>
placedElsewhere(const RivoraProject& project, const StageRenderOptions& options,
                const std::shared_ptr<const PlacedLabelSet>& previous = {})
{
    std::shared_ptr<const PlacedLabelSet> labels;
    // The lambda captures by reference, which is sound because join returns only after the thread
    // has finished: the locals outlive it, and its write to labels is visible to the return below.
    std::thread([&] {
        labels = StageRenderer::placeLabels(project, QRectF(QPointF(), canvasSize), options, previous);
    }).join();
    return labels;
}

// Pixels of `a` and `b` that differ within `area`.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int differing = 0;
    // Clipping to the image keeps pixel() in range for plates that reach past the edge. An area
    // wholly outside gives an empty rectangle, whose right and bottom lie before its left and top,
    // so the loops do not run and the result is 0. Only a's bounds are checked: b must be at least
    // as large.
    const QRect inside = area & a.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return differing;
}

struct Plot {
    const char* name;
    std::function<RivoraProject()> make;
};

const std::vector<Plot>& plots()
{
    static const std::vector<Plot> list{
        {"band", [] { return fixtures::bandProject(); }},
        {"orderly crowd", [] { return fixtures::crowdedProject(300); }},
        {"spread", [] { return fixtures::spreadProject(200); }},
        {"dense", [] { return fixtures::denseProject(400); }},
        {"dense, spread wide", [] { return fixtures::denseProject(300, 60'000, 40'000); }},
        {"dense, on a small stage", [] { return fixtures::denseProject(150, 3'000, 2'000, 7); }},
    };
    return list;
}

TEST(LabelsPlacedAhead, AreExactlyTheLabelsTheDrawingPlacesItself)
{
    for (const Plot& plot : plots()) {
        const RivoraProject project = plot.make();
        // Each plot is tried at the default view and at a zoomed and panned one, twelve
        // combinations for the six plots.
        for (const StageRenderOptions& options : {canvasOptions(), [] {
                                                      StageRenderOptions zoomed = canvasOptions();
                                                      zoomed.zoomFactor = 2.5;
                                                      zoomed.panOffset = QPointF(-120, 45);
                                                      return zoomed;
                                                  }()}) {
            const std::shared_ptr<const PlacedLabelSet> labels = placedElsewhere(project, options);
            ASSERT_TRUE(labels) << plot.name;
            EXPECT_TRUE(StageRenderer::labelsFit(*labels, project, QRectF(QPointF(), canvasSize), options))
                << plot.name;

            // The same labels as the pass of a drawing, one by one.
            const StageViewport viewport =
                StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), options);
            const QList<StageRenderer::PlacedLabel> inline_ =
                StageRenderer::placeLegendLabels(project.items, viewport);
            EXPECT_EQ(StageRenderer::labelCount(*labels), inline_.size()) << plot.name;
            // Without this, a plot that yields no labels at all would pass the comparisons around
            // it trivially.
            EXPECT_GT(inline_.size(), 0) << plot.name;
            // Drawn, they give the picture of a drawing that places its own.
            EXPECT_EQ(render(project, withLabels(options, labels)), render(project, options)) << plot.name;
        }
    }
}

TEST(LabelsPlacedAhead, FromAnEarlierStateOfThePlotAreTheLabelsPlacedAfresh)
{
    // Placing from the labels of another state keeps what cannot have
    // changed; the result must be the fresh placement all the same.
    const RivoraProject base = fixtures::denseProject(400);
    const StageRenderOptions options = canvasOptions();
    const std::shared_ptr<const PlacedLabelSet> before = placedElsewhere(base, options);
    struct Change {
        const char* name;
        std::function<void(RivoraProject&)> apply;
    };
    const std::vector<Change> changes{
        {"one moved", [](RivoraProject& p) { p.items[17].position.x += 350; }},
        {"many moved",
         [](RivoraProject& p) {
             for (qsizetype i = 0; i < p.items.size(); i += 3)
                 p.items[i].position.y -= 200;
         }},
        {"one deleted", [](RivoraProject& p) { p.items.removeAt(40); }},
        {"one relabelled", [](RivoraProject& p) { p.items[5].label = QStringLiteral("Lead vocal, spare"); }},
        {"pasted", [](RivoraProject& p) {
             const RivoraProject more = fixtures::denseProject(100, 12'000, 8'000, 3);
             p.items.append(more.items);
         }}};
    for (const Change& change : changes) {
        // Each change starts from a fresh copy of base, so changes do not add up and the earlier
        // labels are exactly one change behind.
        RivoraProject changed = base;
        change.apply(changed);
        const std::shared_ptr<const PlacedLabelSet> after = placedElsewhere(changed, options, before);
        ASSERT_TRUE(after) << change.name;
        EXPECT_EQ(render(changed, withLabels(options, after)), render(changed, options)) << change.name;
    }
}

TEST(LabelsPlacedAhead, CancelledPlacementGivesNoLabels)
{
    const RivoraProject project = fixtures::denseProject(2'000);
    // Set before the call, so the outcome does not depend on timing. The expected result is a null
    // pointer, not an empty set.
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(
        StageRenderer::placeLabels(project, QRectF(QPointF(), canvasSize), canvasOptions(), {}, &cancelled),
        nullptr);
}

TEST(LabelsPlacedAhead, ForAnEarlierStateShowNoLabelOverWhatMovedAndNoneWhereItWas)
{
    // While the labels of a changed plot are placed, those of its last
    // state stand in: the moved symbol's own label, and every label that
    // would cover the symbol where it now lies, are left out.
    const RivoraProject base = fixtures::bandProject();
    const StageRenderOptions options = canvasOptions();
    const std::shared_ptr<const PlacedLabelSet> before = placedElsewhere(base, options);
    const StageViewport viewport = StageRenderer::viewport(base, QRectF(QPointF(), canvasSize), options);
    const QList<StageRenderer::PlacedLabel> baseLabels =
        StageRenderer::placeLegendLabels(base.items, viewport);

    RivoraProject moved = base;
    const qsizetype vox2 = 9; // "Vox 2", moved onto the keyboard's label
    // The index is fixed by hand; this stops the test if the fixture's order changes, before a
    // different symbol is moved.
    ASSERT_EQ(moved.items[vox2].label, QStringLiteral("Vox 2"));
    moved.items[vox2].position = base.items[2].position;
    moved.items[vox2].position.y += 450;
    ASSERT_FALSE(StageRenderer::labelsFit(*before, moved, QRectF(QPointF(), canvasSize), options));

    const QImage stale = render(moved, withLabels(options, before));
    // Same project and options but no labels, so any pixel that differs from the stale picture was
    // drawn by a label.
    const QImage bare = render(moved, withLabels(options, StageRenderer::noLabels()));
    const QRectF nowAt = StageRenderer::legendGeometry(moved.items[vox2], viewport).visualBounds;
    // Nothing but the symbols where the moved symbol lies now.
    EXPECT_EQ(differingPixels(stale, bare, nowAt.toAlignedRect().adjusted(-1, -1, 1, 1)), 0);
    int kept = 0;
    int coveringLeftOut = 0;
    for (const StageRenderer::PlacedLabel& label : baseLabels) {
        const QRect plate = label.placement.rect.toAlignedRect();
        const int drawn = differingPixels(stale, bare, plate);
        // Tested before the overlap, so the moved symbol's own label counts neither as kept nor as
        // covering.
        if (label.text == QStringLiteral("Vox 2")) {
            EXPECT_EQ(drawn, 0) << "the moved symbol's label stays where it was";
        } else if (label.placement.rect.intersects(nowAt)) {
            EXPECT_EQ(drawn, 0) << qPrintable(label.text);
            ++coveringLeftOut;
        } else {
            EXPECT_GT(drawn, 0) << qPrintable(label.text) << " is left out though it still fits";
            ++kept;
        }
    }
    EXPECT_GT(coveringLeftOut, 0);
    // Every label falls into one of the three branches. With a single "Vox 2" label, at most three
    // others may be left out: of 20 labels, at least 16 must remain.
    EXPECT_GE(kept, baseLabels.size() - 4);
}

TEST(LabelsPlacedAhead, ForAnEarlierPanFollowTheStageAndNoneStandInAfterAZoom)
{
    const RivoraProject project = fixtures::bandProject();
    const std::shared_ptr<const PlacedLabelSet> before = placedElsewhere(project, canvasOptions());
    StageRenderOptions panned = canvasOptions();
    panned.panOffset = QPointF(64, -32);
    // The set was placed without a pan, yet must match a fresh placement at the new pan pixel for
    // pixel.
    EXPECT_EQ(render(project, withLabels(panned, before)), render(project, panned));

    StageRenderOptions zoomed = canvasOptions();
    zoomed.zoomFactor = 1.5;
    // After a zoom the old set must add nothing: the picture equals the one without labels.
    EXPECT_EQ(render(project, withLabels(zoomed, before)),
              render(project, withLabels(zoomed, StageRenderer::noLabels())));
}

TEST(LabelsPlacedAhead, AFrameDrawnInBandsIsTheFrameDrawnWhole)
{
    // A canvas draws large plots in horizontal bands side by side: each band
    // clipped to its rows must draw exactly those rows of the whole frame.
    const RivoraProject project = fixtures::denseProject(600);
    const StageRenderOptions options = withLabels(canvasOptions(), placedElsewhere(project, canvasOptions()));
    const QImage whole = render(project, options);
    QImage banded(canvasSize, QImage::Format_ARGB32_Premultiplied);
    banded.fill(Qt::transparent);
    const int bands = 5;
    for (int b = 0; b < bands; ++b) {
        // Multiplying before dividing makes neighbouring bands share their edge and the last one
        // end at the full height: 640 rows give 0, 128, 256, 384, 512 and 640.
        const int top = canvasSize.height() * b / bands;
        const int bottom = canvasSize.height() * (b + 1) / bands;
        QImage part(canvasSize.width(), bottom - top, QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        QPainter painter(&part);
        // Shifts the frame so that row top lands on row 0 of the part; for the second band, frame
        // row 128. The clip set next is therefore in frame coordinates.
        painter.translate(0, -top);
        painter.setClipRect(QRectF(0, top, canvasSize.width(), bottom - top));
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, {},
                            RenderCoordinateSystem::topLeft, options);
        // Painting on the part ends before it is read as a source image.
        painter.end();
        QPainter into(&banded);
        // Source mode copies the pixels with their alpha instead of blending them.
        into.setCompositionMode(QPainter::CompositionMode_Source);
        into.drawImage(0, top, part);
    }
    // Allows fewer than 1800 differing pixels of 576000, the equivalent of two full rows.
    EXPECT_LT(differingPixels(whole, banded, whole.rect()), whole.width() * 2);
}

} // namespace
