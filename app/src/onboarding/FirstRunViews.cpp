/*
 * Supplies the gallery's entries and their thumbnails, and the panel shown over an empty stage. An
 * entry's stored project is only for display, while makeProject builds another for opening. A
 * thumbnail request runs renderTemplateThumbnail in the background, and its result goes into the
 * cache before thumbnailReady is emitted, so callers look in cached() first and otherwise wait for
 * the signal. The panel paints its own background and passes its button clicks on as signals,
 * leaving the action to whoever connects to them.
 */
#include "onboarding/FirstRunViews.h"

#include "editing/BackgroundWork.h"
#include "onboarding/SymbolImages.h"
#include "theme/AppTheme.h"

#include <RivoraRendering/StageRenderer.h>

#include <QColorSpace>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvelo {

using rivora::RivoraProject;
using rivora::RivoraTemplate;
using rivora::RivoraTemplateID;

// ---- TemplateGalleryEntry ----------------------------------------------------------

RivoraProject TemplateGalleryEntry::makeProject() const
{
    // An entry without a template identifier is the example, so a new entry of another kind would
    // need its own case here.
    return templateID ? RivoraProject::templateProject(*templateID) : RivoraProject::example();
}

TemplateGalleryEntry TemplateGalleryEntry::example()
{
    return TemplateGalleryEntry{
        exampleID,
        QStringLiteral("Example Project"),
        QStringLiteral(
            "The five-piece plot filled in for a real show: artist, venue, contacts, and notes to explore."),
        QStringLiteral("sparkles.rectangle.stack"),
        RivoraProject::example(),
        std::nullopt,
    };
}

const QList<TemplateGalleryEntry>& TemplateGalleryEntry::all()
{
    // Built by the first call and kept, so the returned reference and the projects in it stay the
    // same for all callers.
    static const QList<TemplateGalleryEntry> entries = [] {
        QList<TemplateGalleryEntry> list;
        for (const RivoraTemplate& built : RivoraTemplate::all()) {
            const RivoraTemplateID id = built.id();
            list.append(TemplateGalleryEntry{rivora::rawValue(id), rivora::title(id), rivora::summary(id),
                                             rivora::systemImage(id), built.project(), id});
        }
        list.append(example());
        return list;
    }();
    return entries;
}

// ---- Thumbnails -------------------------------------------------------------------

std::optional<QImage> renderTemplateThumbnail(const RivoraProject& project, qreal width, qreal height)
{
    // Written as negated comparisons so that NaN is refused too. A side of 0.9 is also refused,
    // although it would round to 1.
    if (!(width >= 1) || !(height >= 1)) return std::nullopt;
    QImage image(int(std::lround(width)), int(std::lround(height)), QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be allocated, for example at a huge size, and a
    // painter could not draw on it.
    if (image.isNull()) return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    // A new QImage holds uninitialised pixels. With the workspace not drawn, uncovered areas stay
    // transparent and show what lies behind the thumbnail.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A QImage's painter already has its origin at the top left: drawing in
    // the bottom-left system would turn the plot upside down.
    rivora::StageRenderer::draw(project, painter, QRectF(0, 0, width, height), {}, {},
                                rivora::RenderCoordinateSystem::topLeft,
                                rivora::StageRenderOptions{.drawWorkspace = false,
                                                           .drawHeader = false,
                                                           .drawSelection = false,
                                                           .zoomFactor = 1,
                                                           .panOffset = QPointF(0, 0),
                                                           .handleStyle = {}});
    // The painter must let go of the image before it is moved into the result.
    painter.end();
    return image;
}

TemplateThumbnailCache& TemplateThumbnailCache::shared()
{
    // Never deleted, so the cache is not torn down during static destruction, when the application
    // object may already be gone.
    static TemplateThumbnailCache* cache = new TemplateThumbnailCache;
    return *cache;
}

// Only looks the image up: a miss gives none and starts no drawing, which is left to request().
std::optional<QImage> TemplateThumbnailCache::cached(const QString& entryID) const
{
    const auto found = m_images.constFind(entryID);
    if (found == m_images.constEnd()) return std::nullopt;
    return *found;
}

void TemplateThumbnailCache::request(const TemplateGalleryEntry& entry)
{
    // Several views may ask for the same entry. The first request starts the drawing and the later
    // ones return here; the one signal serves them all through the entry's id.
    if (m_images.contains(entry.id) || m_pending.contains(entry.id)) return;
    m_pending.insert(entry.id);
    // Counted when a drawing starts, so one that fails and is requested again counts twice.
    ++m_renderCount;
    runInBackground(
        this,
        [project = entry.project] {
            // Works on its own copy of the project and touches no member of the cache, which
            // belongs to the GUI thread.
            return renderTemplateThumbnail(project, thumbnailWidth, thumbnailHeight);
        },
        [this, id = entry.id](const std::optional<QImage>& image) {
            // Removed before the result is checked; an id left here after a failure would block
            // every later request for that entry.
            m_pending.remove(id);
            // A failed drawing is tried again at the next request.
            if (!image) return;
            // Stored before the signal, so a receiver that calls cached() already finds the image.
            m_images.insert(id, *image);
            Q_EMIT thumbnailReady(id, *image);
        });
}

// ---- EmptyStageHint ---------------------------------------------------------------

namespace {

// Transparent margin around the panel that leaves room for its shadow. The shadow reaches 8 points
// outwards and 3 down, 11 at most, and so is not clipped by the widget's edge.
constexpr int outerPadding = 16;

QPushButton* hintButton(const QString& text, const QString& symbol, const QColor& symbolColor,
                        const QString& help, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(SymbolImages::icon(symbol, symbolColor, 14), text, parent);
    button->setObjectName(objectName);
    button->setToolTip(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Builds the panel from top to bottom: symbol, text, then the two buttons. The height is fixed
// last, because it depends on everything in the column.
EmptyStageHint::EmptyStageHint(bool canEdit, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyStageHint"));
    setAttribute(Qt::WA_TranslucentBackground);
    // 320 for the panel and 16 on either side make 352. The margins below take 36 from each side,
    // leaving 280 for the text to wrap in.
    setFixedWidth(panelWidth + 2 * outerPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(outerPadding + 20, outerPadding + 18, outerPadding + 20, outerPadding + 18);
    column->setSpacing(12);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("emptyStageSymbol"));
    symbol->setPixmap(SymbolImages::pixmap(QStringLiteral("rectangle.3.group"), AppTheme::accent(), 26,
                                           devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* line = new QLabel(QStringLiteral("Drag a symbol from the library, or start from a template"), this);
    line->setObjectName(QStringLiteral("emptyStageText"));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    QFont callout = line->font();
    callout.setPointSizeF(12);
    callout.setWeight(QFont::DemiBold);
    line->setFont(callout);
    line->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230);"));
    column->addWidget(line);

    // Both buttons sit in a widget of their own, so that setCanEdit can switch them together
    // without greying the symbol and text.
    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    auto* add = hintButton(QStringLiteral("Add Symbol"), QStringLiteral("plus"), AppTheme::ink(),
                           QStringLiteral("Search the symbol library"), QStringLiteral("emptyStageAddSymbol"),
                           m_buttons);
    // Accent-coloured while it can be pressed; greyed like any button when not.
    QPalette prominent = add->palette();
    // The Disabled group is left out on purpose, which keeps the normal grey there.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        prominent.setColor(group, QPalette::Button, AppTheme::accent());
        prominent.setColor(group, QPalette::ButtonText, AppTheme::ink());
    }
    add->setPalette(prominent);
    connect(add, &QPushButton::clicked, this, &EmptyStageHint::browseSymbolsRequested);
    row->addWidget(add);
    auto* templates = hintButton(QStringLiteral("Templates"), QStringLiteral("square.grid.2x2"),
                                 palette().color(QPalette::ButtonText),
                                 QStringLiteral("Start from a complete production template"),
                                 QStringLiteral("emptyStageTemplates"), m_buttons);
    connect(templates, &QPushButton::clicked, this, &EmptyStageHint::chooseTemplateRequested);
    row->addWidget(templates);
    row->addStretch();
    column->addWidget(m_buttons);

    setAccessibleName(line->text());
    // Needs m_buttons, so it can only be called once the row exists.
    setCanEdit(canEdit);
    // The width is fixed, so the wrapped text decides the height.
    setFixedHeight(column->totalHeightForWidth(width()));
}

// Disabling the container disables its child buttons as well, and they then emit no clicks.
void EmptyStageHint::setCanEdit(bool canEdit)
{
    m_canEdit = canEdit;
    m_buttons->setEnabled(canEdit);
}

void EmptyStageHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
    constexpr qreal radius = 12;
    // A soft shadow 3 points below: a few widening, fading outlines.
    painter.setPen(Qt::NoPen);
    // Drawn from the largest outline to the smallest, each more opaque than the last: about 0.009
    // at step 8 and 0.073 at step 1. The eight alphas add up to 0.33, so the shadow is darkest
    // next to the panel, where all of them overlap. The radius grows with the step to keep the
    // corners parallel.
    for (int step = 8; step >= 1; --step) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.33 / 8.0 * (9 - step) / 4.5);
        painter.setBrush(shade);
        painter.drawRoundedRect(panel.translated(0, 3).adjusted(-step, -step, step, step), radius + step,
                                radius + step);
    }
    QColor material(30, 36, 42);
    // Slightly see-through, so a little of the stage and the shadow shows through the panel.
    material.setAlphaF(0.92);
    painter.setBrush(material);
    QColor stroke(255, 255, 255);
    stroke.setAlphaF(0.12);
    painter.setPen(QPen(stroke, 1));
    // The pen is centred on the outline. Moving it in by half a point places the 1-point line from
    // 16 to 17 at the left edge, inside the panel and not blurred across two pixels at normal
    // scale.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace tarvelo
