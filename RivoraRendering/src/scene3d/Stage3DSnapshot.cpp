#include "../RenderStyle.h"

#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DScene.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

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
// released with the application, while the platform can still destroy it.
Scene3DOffscreenRenderer* sharedRenderer()
{
    static Scene3DOffscreenRenderer* renderer = [] {
        auto* made = new Scene3DOffscreenRenderer;
        qAddPostRoutine([] { delete sharedRenderer(); });
        return made;
    }();
    return renderer;
}

} // namespace

const QString shareFooter = QStringLiteral("Stage plot made with Tarvelo \u00b7 https://tarvelo.app");

SnapshotError::SnapshotError(Code code)
    : RivoraError(code == Code::unavailable ? unavailableMessage : legendTooLargeMessage), m_code(code)
{
}

Layout layout(QSizeF size, bool shareBranding)
{
    Layout l;
    l.fontSize = std::max(size.width() / 120, 12.0);
    l.columns = std::max(int(size.width() / 400), 1);
    l.columnWidth = (size.width() - 48) / l.columns;
    l.captionHeight = std::ceil(l.fontSize * (5.6 + (shareBranding ? 1.5 : 0)));
    return l;
}

bool isRenderingAvailable()
{
    return Scene3DOffscreenRenderer().isValid();
}

QImage image(Stage3DScene& model, QSizeF size, bool shareBranding)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w >= 320 && w <= 4096 && h >= 240 && h <= 4096))
        throw SnapshotError(SnapshotError::Code::unavailable);
    Scene3DOffscreenRenderer& renderer = *sharedRenderer();
    if (!renderer.isValid()) throw SnapshotError(SnapshotError::Code::unavailable);

    const HighlightPause pause(model);
    const QImage render = renderer.image(model, QSize(int(w), int(h)), 4);
    if (render.isNull()) throw SnapshotError(SnapshotError::Code::unavailable);

    const Layout l = layout(size, shareBranding);
    const double f = l.fontSize;
    const int n = l.columns;
    const double c = l.columnWidth;
    const double captionHeight = l.captionHeight;

    // Legend rows of n entries, each as high as its tallest entry.
    const QList<Stage3DScene::LegendEntry> entries =
        model.labelsVisible() ? model.legend() : QList<Stage3DScene::LegendEntry>();
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFont rowFont = textFont(probe, f, QFont::Normal);
    const QFontMetricsF rowMetrics(rowFont, &probe);
    struct Row {
        QStringList texts;
        double height = 0;
    };
    QList<Row> rows;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % n == 0) rows.append(Row{});
        const QString text = entryText(entries[i]);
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
    if (total > 16384 || w * total > 64000000) throw SnapshotError(SnapshotError::Code::legendTooLarge);

    QImage result(int(w), int(total), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) throw SnapshotError(SnapshotError::Code::unavailable);
    result.fill(Qt::white);
    QPainter painter(&result);
    if (!painter.isActive()) throw SnapshotError(SnapshotError::Code::unavailable);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Layout values count up from the bottom edge; the image counts down from its top.
    auto fromBottom = [&](double x, double y, double width, double height) {
        return QRectF(x, total - y - height, width, height);
    };
    painter.drawImage(QRectF(0, 0, w, h), render);
    painter.fillRect(fromBottom(28, captionHeight + legendHeight - 1.5 * f, 4, f),
                     QColor::fromRgbF(0.04f, 0.57f, 0.48f));

    painter.setFont(textFont(result, 1.35 * f, QFont::DemiBold));
    painter.setPen(grey(0.15));
    const QRectF titleRect = fromBottom(44, captionHeight + legendHeight - 2 * f, w - 80, 1.6 * f);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop,
                     painter.fontMetrics().elidedText(model.project().metadata.title, Qt::ElideRight,
                                                      int(titleRect.width())));

    QString caption = Stage3DScene::assumptions;
    if (model.fallbackCount() >= 1)
        caption +=
            QLatin1Char(' ') + QString::number(model.fallbackCount()) + QStringLiteral(" schematic tile(s).");
    if (shareBranding) caption += QLatin1Char('\n') + shareFooter;
    painter.setFont(textFont(result, f, QFont::Normal));
    painter.setPen(grey(0.35));
    painter.drawText(fromBottom(28, legendHeight + 8, w - 56, captionHeight - 2.2 * f),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);

    if (!rows.isEmpty()) {
        painter.setFont(textFont(result, f, QFont::DemiBold));
        painter.setPen(grey(1.0 / 3));
        const QFontMetricsF heading(painter.font(), &result);
        painter.drawText(QPointF(28, total - (legendHeight - 28) - heading.descent()),
                         QStringLiteral("EQUIPMENT"));
        painter.setFont(rowFont);
        painter.setPen(grey(0.15));
        double y = legendHeight - 48;
        for (const Row& row : rows) {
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
    if (image.isNull() || !writer.write(image) || bytes.isEmpty())
        throw SnapshotError(SnapshotError::Code::unavailable);
    return bytes;
}

} // namespace rivora::Stage3DSnapshot
