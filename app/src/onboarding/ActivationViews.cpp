/*
 * Builds the first-run widgets: the analytics question, the quick-start checklist and the template
 * gallery, all laid out in code from a few shared label helpers. The question and the checklist
 * hold a reference to an ActivationCoordinator, which must outlive them: the question writes the
 * answer to it, while the checklist only reads it and redraws on its signal. In the gallery, a
 * click goes from a card to created() and then closes the dialog. Thumbnail images take another
 * path: the gallery asks the cache for them once it is shown, and each thumbnail still without an
 * image picks out its own from the cache's signal.
 */
#include "onboarding/ActivationViews.h"

#include "onboarding/SymbolImages.h"
#include "theme/AppTheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvelo {

namespace {

// Works on a copy of the base font, so the family and other attributes carry over and only size
// and weight change. The size is in points, so it must be greater than zero.
QFont sized(const QFont& base, qreal points, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Takes the widget's own text colour at 62 % opacity, so it suits light and dark palettes alike.
// The result is a plain value: a label coloured with it keeps that colour when the palette changes
// later.
QColor secondaryText(const QWidget& widget)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.62);
    return color;
}

// Plain text format keeps Qt from reading titles or summaries that contain markup as rich text.
// Wrapping is on by default, which makes the label's height depend on its width; callers that need
// a single line switch it off afterwards.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The pixmap is drawn for the parent's pixel ratio at this moment, or for a ratio of 1 without a
// parent, and isn't redrawn by itself later. The "symbolName" property keeps the name readable
// from the widget, since a pixmap can't tell which symbol it shows.
QLabel* symbolLabel(const QString& name, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolImages::pixmap(name, color, side, parent ? parent->devicePixelRatioF() : 1));
    label->setFixedSize(side, side);
    label->setProperty("symbolName", name);
    return label;
}

// A text with its symbol in front, as one row.
QWidget* labelWithSymbol(const QString& text, const QString& symbol, const QFont& font,
                         const QColor& textColor, const QColor& symbolColor, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The symbol is as tall as one line of the text. Together with the top alignment this keeps it
    // beside the first line when the text wraps over several.
    const int side = QFontMetrics(font).height();
    layout->addWidget(symbolLabel(symbol, symbolColor, side, row), 0, Qt::AlignTop);
    layout->addWidget(textLabel(text, font, textColor, row), 1);
    return row;
}

} // namespace

// ---- AnalyticsConsentView -----------------------------------------------------------

AnalyticsConsentView::AnalyticsConsentView(ActivationCoordinator& coordinator, QWidget* parent)
    : QDialog(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("analyticsConsentSheet"));
    setWindowTitle(QStringLiteral("Optional analytics"));
    setFixedWidth(sheetWidth);
    // No title-bar help or close shortcuts beyond the two answers.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);

    column->addWidget(symbolLabel(QStringLiteral("chart.line.uptrend.xyaxis"), AppTheme::accent(), 30, this));

    auto* intro = new QVBoxLayout;
    intro->setSpacing(7);
    intro->addWidget(new TarveloSectionLabel(QStringLiteral("Optional analytics"), this));
    intro->addWidget(textLabel(QStringLiteral("Help improve the path to a crew-ready export"),
                               sized(font(), 17, QFont::Bold), palette().color(QPalette::WindowText), this));
    intro->addWidget(textLabel(
        QStringLiteral("With your permission, Tarvelo sends a small set of anonymous milestones, such "
                       "as opening a template, passing preflight, or completing an export."),
        font(), secondaryText(*this), this));
    column->addLayout(intro);

    auto* promises = new QVBoxLayout;
    promises->setSpacing(8);
    const QFont callout = sized(font(), 12, QFont::Normal);
    const QColor text = palette().color(QPalette::WindowText);
    promises->addWidget(labelWithSymbol(
        QStringLiteral("Never includes plot content, notes, filenames, email, or account identifiers"),
        QStringLiteral("hand.raised.fill"), callout, text, text, this));
    promises->addWidget(labelWithSymbol(QStringLiteral("Uses a random installation identifier"),
                                        QStringLiteral("number"), callout, text, text, this));
    promises->addWidget(labelWithSymbol(QStringLiteral("Can be switched off at any time in Privacy settings"),
                                        QStringLiteral("gearshape"), callout, text, text, this));
    column->addLayout(promises);

    auto* buttons = new QHBoxLayout;
    m_notNow = new QPushButton(QStringLiteral("Not Now"), this);
    m_notNow->setObjectName(QStringLiteral("consentNotNow"));
    // Return always means the default answer, wherever the focus is.
    m_notNow->setAutoDefault(false);
    connect(m_notNow, &QPushButton::clicked, this, [this] { answer(false); });
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    m_share = new QPushButton(QStringLiteral("Share Anonymous Usage"), this);
    m_share->setObjectName(QStringLiteral("consentShare"));
    // As the default button, this is the one Return triggers in the dialog.
    m_share->setDefault(true);
    QPalette prominent = m_share->palette();
    prominent.setColor(QPalette::Button, AppTheme::accent());
    prominent.setColor(QPalette::ButtonText, AppTheme::ink());
    m_share->setPalette(prominent);
    connect(m_share, &QPushButton::clicked, this, [this] { answer(true); });
    buttons->addWidget(m_share);
    column->addLayout(buttons);

    // The wrapped labels need a height that depends on the width, so the height is asked for at
    // exactly sheetWidth. This has to stay after the last row is added, because a row added later
    // would not be counted.
    setFixedHeight(column->heightForWidth(sheetWidth));

    // Answered elsewhere: this sheet's question is gone.
    connect(&m_coordinator, &ActivationCoordinator::hasAnalyticsChoiceChanged, this, [this] {
        // answer() and withdraw() set m_finished before anything else, so a change signal caused
        // by this sheet's own answer stops here and can't close it a second time with another
        // result. When the choice came from elsewhere, the sheet closes without writing to the
        // coordinator and without emitting completed().
        if (m_finished) return;
        m_finished = true;
        done(QDialog::Accepted);
    });
}

// Returns null when a choice already exists, so callers must check the result. The sheet deletes
// itself once closed; a caller that keeps the pointer needs a guarded one such as QPointer. With a
// window it blocks only that window, without one the whole application.
AnalyticsConsentView* AnalyticsConsentView::present(ActivationCoordinator& coordinator, QWidget* window)
{
    if (coordinator.hasAnalyticsChoice()) return nullptr;
    auto* sheet = new AnalyticsConsentView(coordinator, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    return sheet;
}

namespace {

// A question on screen that waits for its answer: a modal window shown.
// The analytics question asked over another window is not one: each window
// asks it over itself, and an answer in one closes the others.
bool aQuestionIsOpen()
{
    // Goes through the top-level widgets of the whole application, not just those of one window.
    // Hidden dialogs don't count, even if they are modal, and neither do windows that are shown
    // but not modal.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->isVisible() && window->isModal() && !qobject_cast<const AnalyticsConsentView*>(window);
    });
}

// Checks again after each interval by arming a new single-shot timer, until no question is open.
// Each round starts from the event loop, so a long wait doesn't deepen the call stack. The context
// is the timer's receiver: if it is destroyed while waiting, the chain ends and `then` is never
// called.
void afterOpenQuestions(QObject* context, const std::function<void()>& then)
{
    QTimer::singleShot(AnalyticsConsentView::questionCheckMilliseconds, context, [context, then] {
        if (aQuestionIsOpen())
            afterOpenQuestions(context, then);
        else
            then();
    });
}

} // namespace

// Calls `then` at once, before returning, if nothing is open; otherwise it runs later from a
// timer. Callers must be ready for both orders, and `then` must hold a function, as it is called
// without a check.
void AnalyticsConsentView::whenNoQuestionIsOpen(QObject* context, std::function<void()> then)
{
    if (!aQuestionIsOpen()) {
        then();
        return;
    }
    // Logged once per wait, since the repeated checks run in afterOpenQuestions() and don't come
    // back through here.
    qCInfo(activationLog, "The analytics question waits for the open question to be answered");
    afterOpenQuestions(context, then);
}

// Takes the question off the screen without an answer: the coordinator isn't told and completed()
// isn't emitted, so the choice stays as it was. Does nothing once the sheet has been answered or
// withdrawn.
void AnalyticsConsentView::withdraw()
{
    if (m_finished) return;
    m_finished = true;
    done(QDialog::Rejected);
}

// The one place where this sheet records a choice; both buttons, reject() and closeEvent() lead
// here. The first call wins and later ones return at once. The flag is set first because the calls
// below can lead back into this class. The choice is stored before completed() goes out, so
// listeners already find it in the coordinator, and the dialog closes last.
void AnalyticsConsentView::answer(bool share)
{
    if (m_finished) return;
    m_finished = true;
    m_coordinator.setAnalyticsEnabled(share);
    Q_EMIT completed();
    done(share ? QDialog::Accepted : QDialog::Rejected);
}

// Escape reaches a QDialog through reject(), so dismissing the sheet counts as "Not Now" and is
// stored as a refusal. The base version isn't called, because answer() closes the dialog through
// done().
void AnalyticsConsentView::reject()
{
    answer(false);
}

// Closing the window also counts as a refusal. If the question is already settled, answer() does
// nothing and the event is merely accepted, so a close that follows an answer can't overwrite it.
void AnalyticsConsentView::closeEvent(QCloseEvent* event)
{
    answer(false);
    event->accept();
}

// ---- ActivationChecklistView --------------------------------------------------------

QString ActivationChecklistView::title(ActivationStep step)
{
    // There is no default case, so compilers that check switches over enums can point out a step
    // added without a title. A value outside the cases falls through to the empty string below.
    switch (step) {
    case ActivationStep::startProject:
        return QStringLiteral("Open an example or start a project");
    case ActivationStep::addFirstSymbol:
        return QStringLiteral("Add your first symbol");
    case ActivationStep::reviewProductionData:
        return QStringLiteral("Review the production data");
    case ActivationStep::passPreflight:
        return QStringLiteral("Pass preflight");
    case ActivationStep::exportProject:
        return QStringLiteral("Export a production pack");
    }
    return {};
}

QString ActivationChecklistView::hint(ActivationStep step)
{
    // Must cover the same steps as title(), since the checklist puts both texts in each row; a
    // step missing here would get an empty second line.
    switch (step) {
    case ActivationStep::startProject:
        return QStringLiteral("Choose a template, explore the example, or create a stage.");
    case ActivationStep::addFirstSymbol:
        return QStringLiteral("Add an item from the symbol library to make the plot yours.");
    case ActivationStep::reviewProductionData:
        return QStringLiteral("Check inputs, monitor mixes, equipment, or notes.");
    case ActivationStep::passPreflight:
        return QStringLiteral("Resolve actionable issues before sharing the document.");
    case ActivationStep::exportProject:
        return QStringLiteral("Save a PDF, image, or CSV that is ready to share.");
    }
    return {};
}

// The rows are built once and keep their order and texts; refresh() later changes only the marks,
// the count, the bar and the closing line.
ActivationChecklistView::ActivationChecklistView(ActivationCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("quickStartChecklist"));
    setFixedWidth(viewWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new TarveloSectionLabel(QStringLiteral("Quick Start"), this));
    QLabel* headline = textLabel(QStringLiteral("Your first production pack"), sized(font(), 13, QFont::Bold),
                                 palette().color(QPalette::WindowText), this);
    headline->setWordWrap(false);
    titles->addWidget(headline);
    header->addLayout(titles);
    header->addStretch(1);
    m_count = textLabel(QString(), sized(font(), 10, QFont::Bold), AppTheme::accent(), this);
    m_count->setObjectName(QStringLiteral("quickStartCount"));
    m_count->setWordWrap(false);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("quickStartProgress"));
    // The range ends at the number of steps, so refresh() can pass the completed count straight
    // in: with five steps, two completed fill 40 % of the bar.
    m_progress->setRange(0, ActivationCoordinator::stepCount);
    m_progress->setTextVisible(false);
    // Twice the 3 px corner radius in the style sheet, which makes the ends of the bar half
    // circles. Change both together.
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: "
                       "rgba(128, 128, 128, 60); } QProgressBar::chunk { border-radius: "
                       "3px; background: %1; }")
            .arg(AppTheme::accent().name()));
    column->addWidget(m_progress);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(0);
    // The order of the enum's cases is the order of the rows on screen.
    const QList<ActivationStep> order = rivora::allCases<ActivationStep>();
    for (ActivationStep step : order) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("quickStartStep_") + rivora::rawValue(step));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        rowLayout->setSpacing(10);
        auto* mark = new QLabel(row);
        mark->setFixedSize(18, 18);
        rowLayout->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(title(step), sized(font(), 12, QFont::DemiBold),
                                   palette().color(QPalette::WindowText), row));
        texts->addWidget(textLabel(hint(step), sized(font(), 10, QFont::Normal), secondaryText(*this), row));
        rowLayout->addLayout(texts, 1);
        steps->addWidget(row);
        // Keeps the step with its mark label, which is all refresh() needs to redraw this row. The
        // label itself belongs to the row widget.
        m_rows.append(Row{step, mark});
        // Dividers stand only between rows. The comparison is by value, so it relies on no step
        // occurring twice in the list.
        if (step != order.last()) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette dividerPalette = divider->palette();
            dividerPalette.setColor(QPalette::WindowText, AppTheme::separator());
            divider->setPalette(dividerPalette);
            steps->addWidget(divider);
        }
    }
    column->addLayout(steps);

    m_closing =
        labelWithSymbol(QStringLiteral("Ready for the next show."), QStringLiteral("sparkles"),
                        sized(font(), 12, QFont::DemiBold), AppTheme::accent(), AppTheme::accent(), this);
    m_closing->setObjectName(QStringLiteral("quickStartDone"));
    column->addWidget(m_closing);

    connect(&m_coordinator, &ActivationCoordinator::completedStepsChanged, this,
            &ActivationChecklistView::refresh);
    // The signal reports only later changes, so the first state is filled in here. It has to come
    // after the count, bar, rows and closing line exist, because refresh() uses them without
    // checks.
    refresh();
}

// Reads the whole state again from the coordinator instead of applying a single change, so it can
// run any number of times and also handles steps that become incomplete again.
void ActivationChecklistView::refresh()
{
    const int completed = m_coordinator.completedStepCount();
    m_count->setText(QStringLiteral("%1/%2").arg(completed).arg(ActivationCoordinator::stepCount));
    m_progress->setValue(completed);
    for (const Row& row : m_rows) {
        const bool done = m_coordinator.isCompleted(row.step);
        const QString symbol = done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        row.mark->setPixmap(SymbolImages::pixmap(symbol, done ? AppTheme::accent() : secondaryText(*this), 18,
                                                 devicePixelRatioF()));
        // Kept in step with the pixmap, so the property names the symbol now on screen.
        row.mark->setProperty("symbolName", symbol);
    }
    // Showing or hiding this line changes the height the checklist needs, hence the size
    // adjustments that follow.
    m_closing->setVisible(completed == ActivationCoordinator::stepCount);
    adjustSize();
    // When the checklist sits inside another window, that window is fitted again too. If it is
    // itself the window, the call above has already done so.
    if (window() != this) window()->adjustSize();
}

// ---- TemplateThumbnailView ----------------------------------------------------------

TemplateThumbnailView::TemplateThumbnailView(const TemplateGalleryEntry& entry, TemplateThumbnailCache& cache,
                                             QWidget* parent)
    : QWidget(parent), m_entryID(entry.id), m_systemImage(entry.systemImage), m_image(cache.cached(entry.id))
{
    setObjectName(QStringLiteral("templateThumbnail"));
    // Lets mouse events pass through to the card below, which is the actual button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and the thumbnail would lose its
    // proportions as the card gets wider.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An image already in the cache was taken in the initialiser list and needs no connection.
    // Otherwise the symbol is painted until the signal brings the image.
    if (!m_image)
        connect(&cache, &TemplateThumbnailCache::thumbnailReady, this,
                [this](const QString& entryID, const QImage& image) {
                    // The signal is shared by the thumbnails of all entries, so other IDs are
                    // ignored. The first image is kept if another arrives for the same entry.
                    if (entryID != m_entryID || m_image) return;
                    m_image = image;
                    update();
                });
}

int TemplateThumbnailView::heightForWidth(int width) const
{
    // Multiplies before dividing: for a width of 240 that is 240 * 430 / 720 = 143. In integers,
    // 430 / 720 first would give 0 for any width.
    return width * TemplateThumbnailCache::thumbnailHeight / TemplateThumbnailCache::thumbnailWidth;
}

QSize TemplateThumbnailView::sizeHint() const
{
    return {240, heightForWidth(240)};
}

void TemplateThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 720 : 430 frame fitted into the widget, centred.
    QSizeF frameSize(TemplateThumbnailCache::thumbnailWidth, TemplateThumbnailCache::thumbnailHeight);
    // Takes the largest size with the right proportions that fits. In a 300 x 300 widget the frame
    // becomes 300 x 179.2 and starts about 60.4 from the top.
    frameSize.scale(size(), Qt::KeepAspectRatio);
    const QRectF frame(QPointF((width() - frameSize.width()) / 2, (height() - frameSize.height()) / 2),
                       frameSize);
    QPainterPath clip;
    clip.addRoundedRect(frame, 6, 6);
    // Set before anything is painted, so the background and the image both get the rounded
    // corners.
    painter.setClipPath(clip);
    painter.fillRect(frame, AppTheme::workspace());
    if (m_image) {
        painter.drawImage(frame, *m_image);
    } else {
        const int side = 26;
        const QPixmap symbol =
            SymbolImages::pixmap(m_systemImage, AppTheme::accent(), side, devicePixelRatioF());
        painter.drawPixmap(QPointF(frame.center().x() - side / 2.0, frame.center().y() - side / 2.0), symbol);
    }
}

// ---- TemplateGalleryCard ------------------------------------------------------------

QString TemplateGalleryCard::countsText(const rivora::RivoraProject& project)
{
    return QStringLiteral("%1 symbols · %2 inputs").arg(project.items.size()).arg(project.inputs.size());
}

TemplateGalleryCard::TemplateGalleryCard(const TemplateGalleryEntry& entry, TemplateThumbnailCache& cache,
                                         QWidget* parent)
    : QAbstractButton(parent), m_entry(entry)
{
    setObjectName(QStringLiteral("templateCard_") + entry.id);
    setText(entry.title);
    setCursor(Qt::PointingHandCursor);
    // An entry without a template ID stands for the example project, which is opened rather than
    // created.
    setToolTip(entry.templateID ? QStringLiteral("Create the ") + entry.title + QStringLiteral(" template")
                                : QStringLiteral("Open the example project"));
    setAccessibleName(entry.title);
    setMinimumHeight(minimumCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_thumbnail = new TemplateThumbnailView(entry, cache, this);
    column->addWidget(m_thumbnail);
    const QColor primary = palette().color(QPalette::WindowText);
    auto* title = labelWithSymbol(entry.title, entry.systemImage, sized(font(), 13, QFont::Bold), primary,
                                  primary, this);
    column->addWidget(title);
    column->addWidget(textLabel(entry.summary, sized(font(), 10, QFont::Normal), secondaryText(*this), this));
    column->addStretch(1);
    auto* counts =
        textLabel(countsText(entry.project), sized(font(), 9, QFont::DemiBold), AppTheme::blue(), this);
    counts->setObjectName(QStringLiteral("templateCounts"));
    column->addWidget(counts);
    // The search is recursive, so it also reaches the labels inside the title row. It must stay
    // after the last child is created: a child added later would take the clicks meant for the
    // card.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TemplateGalleryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the line on whole
    // pixels and keeps its outer half from being cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor background = palette().color(QPalette::AlternateBase);
    // Pressed is tested before hover, because the pointer is normally over the card while it is
    // pressed and the hover shade would otherwise hide the pressed one.
    if (isDown())
        background = background.darker(108);
    else if (underMouse())
        background = background.lighter(104);
    painter.setBrush(background);
    painter.setPen(QPen(hasFocus() ? AppTheme::accent() : AppTheme::separator(), 1));
    painter.drawRoundedRect(card, 9, 9);
}

// ---- TemplateGalleryView ------------------------------------------------------------

TemplateGalleryView::TemplateGalleryView(QWidget* parent, TemplateThumbnailCache& cache)
    : QDialog(parent), m_cache(cache)
{
    setObjectName(QStringLiteral("templateGallery"));
    setWindowTitle(QStringLiteral("Project Templates"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(new TarveloSectionLabel(QStringLiteral("Project Templates"), this));
    titles->addWidget(textLabel(QStringLiteral("Start with a working production pack"),
                                sized(font(), 17, QFont::Bold), palette().color(QPalette::WindowText), this));
    titles->addWidget(textLabel(QStringLiteral("Every template includes a plot, inputs, monitor mixes, "
                                               "requirements, notes, and a clean preflight."),
                                font(), secondaryText(*this), this));
    header->addLayout(titles, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("templateGalleryCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return could trigger
    // Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &TemplateGalleryView::reject);
    header->addWidget(cancel, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("templateGalleryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMaximumHeight(560);
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(12);
    gridLayout->setVerticalSpacing(12);
    constexpr int columns = 3;
    const QList<TemplateGalleryEntry>& entries = TemplateGalleryEntry::all();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto* card = new TemplateGalleryCard(entries[i], m_cache, grid);
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            // A local copy, so what listeners receive doesn't depend on the card. They run while
            // the gallery is still open; it closes only after created() returns.
            const TemplateGalleryEntry entry = card->entry();
            Q_EMIT created(entry);
            done(QDialog::Accepted);
        });
        // Fills row by row: with three columns, entry 4 goes to row 1, column 1.
        gridLayout->addWidget(card, int(i / columns), int(i % columns));
        m_cards.append(card);
    }
    for (int c = 0; c < columns; ++c)
        gridLayout->setColumnStretch(c, 1);
    // The row after the last card takes up spare height, so the cards aren't pulled taller.
    // Rounding up finds it: seven entries fill rows 0 to 2 and (7 + 2) / 3 = 3, while six fill
    // rows 0 and 1 and give 2.
    gridLayout->setRowStretch(int((entries.size() + columns - 1) / columns), 1);
    // The scroll area takes ownership of the grid, which was made without a parent. Qt wants the
    // layout in place before this call.
    scroll->setWidget(grid);
    // A short grid gets its own height plus 4, a tall one stops at 560 and scrolls: 400 gives 404,
    // 900 gives 560. The size hint is only right once the cards are in the layout.
    scroll->setMinimumHeight(std::min(560, grid->sizeHint().height() + 4));
    column->addWidget(scroll);
}

// The gallery deletes itself on closing, so the returned pointer is valid only until then.
// onCreate may be empty. It runs before the gallery closes, and cancelling doesn't call it.
TemplateGalleryView* TemplateGalleryView::present(QWidget* window,
                                                  std::function<void(const TemplateGalleryEntry&)> onCreate)
{
    auto* gallery = new TemplateGalleryView(window);
    gallery->setAttribute(Qt::WA_DeleteOnClose);
    gallery->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // With the gallery as receiver, the connection and the stored callback go away together with
    // it.
    connect(gallery, &TemplateGalleryView::created, gallery,
            [onCreate = std::move(onCreate)](const TemplateGalleryEntry& entry) {
                if (onCreate) onCreate(entry);
            });
    gallery->show();
    return gallery;
}

// Cancel and Escape both come here. Listeners hear cancelled() before the dialog closes; picking a
// card goes through done() instead and doesn't emit it.
void TemplateGalleryView::reject()
{
    Q_EMIT cancelled();
    QDialog::reject();
}

void TemplateGalleryView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The gallery shows first; the cards fill in as their thumbnails arrive.
    QTimer::singleShot(0, this, [cache = QPointer(&m_cache)] {
        // The call is delayed until control is back in the event loop, and the cache may be gone
        // by then, which the QPointer shows as null. If the gallery itself is destroyed first, the
        // timer doesn't fire, as the gallery is its context.
        if (!cache) return;
        // The thumbnails connected to the cache when the constructor built them, so they are
        // already listening when these requests are made.
        for (const TemplateGalleryEntry& entry : TemplateGalleryEntry::all())
            cache->request(entry);
    });
}

} // namespace tarvelo
