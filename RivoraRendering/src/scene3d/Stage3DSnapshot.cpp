/*
 * Turns a 3D stage scene into one export image, with the rendered picture on top, a caption below
 * it and an optional equipment legend at the bottom, and encodes such an image as PNG. The
 * overload for a mutable scene clears the highlight, gathers the caption and calls the const
 * overload, which measures the legend, renders and then paints the text. Drawing depends on one
 * shared renderer that isRenderingAvailable must first create on the GUI thread, because image
 * only looks it up. Failures found here are thrown as SnapshotError, while a stop request yields a
 * null image.
 */
#include "../RenderStyle.h"

#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DScene.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <utility>

namespace rivora::Stage3DSnapshot {

namespace {

const QString unavailableMessage = QStringLiteral("The 3D image could not be rendered. An OpenGL 3.3 "
                                                  "graphics driver is required (on Linux, a running display "
                                                  "server with Mesa or a vendor OpenGL driver).");
const QString legendTooLargeMessage =
    QStringLiteral("The equipment legend is too large for one image. Hide some "
                   "layers or turn off Markers before exporting.");

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white), 1);
}

// Puts the scene's highlight back however the snapshot ends.
class HighlightPause {
public:
    // The initialiser list reads the highlight before the body clears it; read afterwards, there
    // would be nothing to restore.
    explicit HighlightPause(Stage3DScene& scene) : m_scene(scene), m_saved(scene.highlightedItem())
    {
        m_scene.highlight(std::nullopt);
    }
    ~HighlightPause() { m_scene.highlight(m_saved); }
    HighlightPause(const HighlightPause&) = delete;
    HighlightPause& operator=(const HighlightPause&) = delete;

private:
    Stage3DScene& m_scene;
    std::optional<QUuid> m_saved;
};

QString entryText(const Stage3DScene::LegendEntry& entry)
{
    QString text = QString::number(entry.number) + QStringLiteral(" \u00b7 ") + entry.title;
    if (entry.schematic) text += QStringLiteral(" \u00b7 schematic");
    return text;
}

// The caption and the legend text draw into the image, whose points are pixels.
QFont textFont(const QImage& image, double size, QFont::Weight weight)
{
    return render::font(size, weight, &image);
}

// One off-screen context for every export image of the process: making a
// context and compiling its shaders costs more than drawing a picture. It is
// made on the GUI thread, where its surface must be made, and then draws on
// any. It is released with the application, while the platform can still
// destroy it, once the images drawn on the thread pool are done.
Scene3DOffscreenRenderer* sharedRenderer(bool make)
{
    // Other threads may read the pointer while the GUI thread stores it. Looking and storing are
    // separate steps, so make must not be true on two threads at once, or two renderers would be
    // created.
    static std::atomic<Scene3DOffscreenRenderer*> renderer{nullptr};
    if (Scene3DOffscreenRenderer* made = renderer.load()) return made;
    if (!make) return nullptr;
    auto* made = new Scene3DOffscreenRenderer;
    renderer.store(made);
    qAddPostRoutine([] {
        QThreadPool::globalInstance()->waitForDone();
        // Exchanging in null means a later lookup finds no renderer instead of a deleted one.
        delete renderer.exchange(nullptr);
    });
    return made;
}

RenderObserver& renderObserver()
{
    static RenderObserver observer;
    return observer;
}

} // namespace

const QString shareFooter = QStringLiteral("Stage plot made with Tarvelo \u00b7 https://tarvelo.app");

SnapshotError::SnapshotError(Code code)
    : RivoraError(code == Code::unavailable ? unavailableMessage : legendTooLargeMessage), m_code(code)
{
}

// Sizes follow the image width. At 1920 the font is 16, there are int(4.8) = 4 columns of (1920 -
// 48) / 4 = 468, and the caption takes ceil(89.6) = 90, or 114 with branding. At 320 the lower
// bounds apply: font 12 and one column, which also keeps the column width from dividing by zero.
Layout layout(QSizeF size, bool shareBranding)
{
    Layout l;
    l.fontSize = std::max(size.width() / 120, 12.0);
    l.columns = std::max(int(size.width() / 400), 1);
    l.columnWidth = (size.width() - 48) / l.columns;
    l.captionHeight = std::ceil(l.fontSize * (5.6 + (shareBranding ? 1.5 : 0)));
    return l;
}

// Also the set-up step for exports: asked on the GUI thread, it creates the shared renderer. On
// another thread it only looks, and answers false until that has happened. A renderer that turns
// out invalid stays stored, so asking again does not build a second one.
bool isRenderingAvailable()
{
    // Made at once where it can be made, on the GUI thread.
    const bool onGUIThread =
        !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
    const Scene3DOffscreenRenderer* renderer = sharedRenderer(onGUIThread);
    return renderer && renderer->isValid();
}

Scene3DOffscreenRenderer* sharedRenderer()
{
    Scene3DOffscreenRenderer* renderer = sharedRenderer(false);
    return renderer && renderer->isValid() ? renderer : nullptr;
}

Caption caption(const Stage3DScene& model)
{
    Caption caption;
    caption.title = model.project().metadata.title;
    caption.fallbackCount = model.fallbackCount();
    if (model.labelsVisible()) caption.legend = model.legend();
    return caption;
}

void setRenderObserver(RenderObserver observer)
{
    renderObserver() = std::move(observer);
}

QImage image(Stage3DScene& model, QSizeF size, bool shareBranding)
{
    const HighlightPause pause(model);
    return image(std::as_const(model), caption(model), size, shareBranding);
}

// Draws the scene as it stands: the highlight is not cleared here, so a caller using this overload
// directly must see to that. With a null stopped the work cannot be interrupted.
QImage image(const Stage3DScene& model, const Caption& caption, QSizeF size, bool shareBranding,
             const std::atomic<bool>* stopped)
{
    const auto isStopped = [stopped] { return stopped && stopped->load(std::memory_order_relaxed); };
    const double w = size.width();
    const double h = size.height();
    // Negating the test for the allowed range also rejects NaN, for which these comparisons are
    // false.
    if (!(w >= 320 && w <= 4096 && h >= 240 && h <= 4096))
        throw SnapshotError(SnapshotError::Code::unavailable);
    Scene3DOffscreenRenderer* renderer = sharedRenderer(false);
    if (!renderer || !renderer->isValid()) throw SnapshotError(SnapshotError::Code::unavailable);

    const Layout l = layout(size, shareBranding);
    const double f = l.fontSize;
    const int n = l.columns;
    const double c = l.columnWidth;
    const double captionHeight = l.captionHeight;

    // Legend rows of n entries, each as high as its tallest entry. Laid out
    // before the scene is drawn: a legend too large for one image ends the
    // export before the drawing, which takes longest, and as soon as the
    // rows so far are too high.
    const QList<Stage3DScene::LegendEntry>& entries = caption.legend;
    // Measuring against an image of the result's format makes the text wrap the same way when it
    // is drawn later.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFont rowFont = textFont(probe, f, QFont::Normal);
    const QFontMetricsF rowMetrics(rowFont, &probe);
    struct Row {
        QStringList texts;
        double height = 0;
    };
    // Height is capped at 16384 and area at 64000000 pixels. At width 4096 the area limit comes
    // first, at 64000000 / 4096 = 15625 high; below about 3906 wide the height limit does.
    const auto tooLarge = [&](double total) { return total > 16384 || w * total > 64000000; };
    QList<Row> rows;
    double rowsSoFar = 52; // the legend's height up to the last row begun
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % n == 0) {
            if (isStopped()) return {};
            if (!rows.isEmpty()) {
                // The previous row is complete only now, as its height could grow with each entry.
                // With four columns, entry 4 adds the height of entries 0 to 3.
                rowsSoFar += rows.last().height;
                if (tooLarge(h + captionHeight + rowsSoFar))
                    throw SnapshotError(SnapshotError::Code::legendTooLarge);
            }
            rows.append(Row{});
        }
        const QString text = entryText(entries[i]);
        // The width must match the one used for drawing below; the huge height lets the text wrap
        // into as many lines as it needs.
        const QRectF bounds = rowMetrics.boundingRect(QRectF(0, 0, c - 20, 1e6), Qt::TextWordWrap, text);
        rows.last().texts.append(text);
        rows.last().height = std::max(rows.last().height, std::ceil(bounds.height()) + 12);
    }
    double legendHeight = 0;
    if (!rows.isEmpty()) {
        legendHeight = 52;
        for (const Row& row : rows)
            legendHeight += row.height;
    }
    const double total = h + captionHeight + legendHeight;
    // The loop never adds the last row, so the full height is checked once more.
    if (tooLarge(total)) throw SnapshotError(SnapshotError::Code::legendTooLarge);

    if (const RenderObserver& observer = renderObserver()) observer();
    const QImage render = renderer->image(model, QSize(int(w), int(h)), 4, stopped);
    // Asked before the null test, so that a stopped render without a picture is not reported as an
    // error.
    if (isStopped()) return {};
    if (render.isNull()) throw SnapshotError(SnapshotError::Code::unavailable);

    QImage result(int(w), int(total), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) throw SnapshotError(SnapshotError::Code::unavailable);
    result.fill(Qt::white);
    QPainter painter(&result);
    if (!painter.isActive()) throw SnapshotError(SnapshotError::Code::unavailable);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Layout values count up from the bottom edge; the image counts down from its top.
    auto fromBottom = [&](double x, double y, double width, double height) {
        // With a 1080 high picture, a 90 high caption, font size 16 and no legend, total is 1170.
        // The bar below, 90 - 24 = 66 from the bottom and 16 high, gets its top at 1170 - 66 - 16
        // = 1088, which is 8 under the picture.
        return QRectF(x, total - y - height, width, height);
    };
    painter.drawImage(QRectF(0, 0, w, h), render);
    painter.fillRect(fromBottom(28, captionHeight + legendHeight - 1.5 * f, 4, f),
                     QColor::fromRgbF(0.04f, 0.57f, 0.48f));

    painter.setFont(textFont(result, 1.35 * f, QFont::DemiBold));
    painter.setPen(grey(0.15));
    const QRectF titleRect = fromBottom(44, captionHeight + legendHeight - 2 * f, w - 80, 1.6 * f);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop,
                     painter.fontMetrics().elidedText(caption.title, Qt::ElideRight, int(titleRect.width())));

    QString text = Stage3DScene::assumptions;
    if (caption.fallbackCount >= 1)
        text +=
            QLatin1Char(' ') + QString::number(caption.fallbackCount) + QStringLiteral(" schematic tile(s).");
    if (shareBranding) text += QLatin1Char('\n') + shareFooter;
    painter.setFont(textFont(result, f, QFont::Normal));
    painter.setPen(grey(0.35));
    painter.drawText(fromBottom(28, legendHeight + 8, w - 56, captionHeight - 2.2 * f),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    if (!rows.isEmpty()) {
        painter.setFont(textFont(result, f, QFont::DemiBold));
        painter.setPen(grey(1.0 / 3));
        const QFontMetricsF heading(painter.font(), &result);
        // Drawing at a point sets the baseline, not the top, so the descent is taken off to end
        // the heading 28 below the legend's top.
        painter.drawText(QPointF(28, total - (legendHeight - 28) - heading.descent()),
                         QStringLiteral("EQUIPMENT"));
        painter.setFont(rowFont);
        painter.setPen(grey(0.15));
        // Starts 48 below the legend's top and steps down by the row heights, leaving 4 of the 52
        // extra pixels under the last row.
        double y = legendHeight - 48;
        for (const Row& row : rows) {
            if (isStopped()) return {};
            y -= row.height;
            for (qsizetype k = 0; k < row.texts.size(); ++k)
                painter.drawText(fromBottom(28 + c * double(k), y, c - 20, row.height),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.texts[k]);
        }
    }
    painter.end();
    return result;
}

QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A null image, which a stopped export returns, is refused here, so callers should check for a
    // stop before encoding.
    if (image.isNull() || !writer.write(image) || bytes.isEmpty())
        throw SnapshotError(SnapshotError::Code::unavailable);
    return bytes;
}

} // namespace rivora::Stage3DSnapshot
