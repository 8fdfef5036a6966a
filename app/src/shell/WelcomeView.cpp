/*
 * Draws the welcome window and decides what happens at launch and when a project is chosen.
 * Showing the view asks for the recent projects and, once per launch, starts a delayed step that
 * may reopen the last project. Cards, rows, sheet and gallery lead to the document controller;
 * success emits dismissRequested, which closes the window, while a failed choice by the user
 * gathers in a single alert. Answers arrive through callbacks, so a request counter, shared by the
 * plain refresh and the startup step, keeps an old list from replacing a newer one.
 */
#include "shell/WelcomeView.h"

#include "editing/Preferences.h"
#include "onboarding/ActivationViews.h"
#include "services/ActivationCoordinator.h"
#include "shell/DocumentController.h"
#include "shell/NewRivoraView.h"
#include "shell/PackageFileDialog.h"
#include "shell/WindowFrameFitter.h"
#include "theme/FailureAlert.h"
#include "theme/ShellStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvelo {

// What the open-failure alert shows; on for tests that start the program
// ("tarvelo.welcome.info=true").
Q_LOGGING_CATEGORY(welcomeLog, "tarvelo.welcome", QtWarningMsg)

namespace {

// Taken from the palette and made partly transparent, so the line suits light and dark backgrounds
// alike.
QColor separatorColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::Mid);
    color.setAlphaF(0.55f);
    return color;
}

QColor secondaryText(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// Sizes are in pixels, not points, because the cards, rows and the view itself are laid out in
// fixed pixel measures.
QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A theme icon in one colour, with a built-in fallback when the desktop has
// no icon of that name.
QPixmap tintedIcon(const QString& themeName, QStyle::StandardPixmap fallback, const QColor& color, int size,
                   const QStyle* style)
{
    QIcon icon = QIcon::fromTheme(themeName);
    if (icon.isNull()) icon = style->standardIcon(fallback);
    QPixmap pixmap = icon.pixmap(size, size);
    QPainter painter(&pixmap);
    // SourceIn replaces the colours of the icon but keeps its transparency as the shape. With
    // white at 0.55, an opaque icon pixel becomes white at 0.55 and a clear one stays clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The label has no parent yet; the layout it is added to provides one. QLabel draws its text in
// WindowText, so that is the role to change.
QLabel* coloredLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The square logo: three stacked stage blocks on the accent colour.
class LogoTile final : public QWidget {
public:
    LogoTile() { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, ShellStyle::accent());
        painter.setPen(Qt::NoPen);
        painter.setBrush(ShellStyle::ink());
        // The blocks sit centred in the 64 pixel tile: 16 free at left and right, 17 above and
        // below. The upper one ends at 26 and the lower pair starts at 29; between the pair lie 4
        // pixels, from 30 to 34.
        painter.drawRoundedRect(QRectF(16, 17, 32, 9), 2, 2);
        painter.drawRoundedRect(QRectF(16, 29, 14, 18), 2, 2);
        painter.drawRoundedRect(QRectF(34, 29, 14, 18), 2, 2);
    }
};

// A separator line indented on its leading side.
QWidget* indentedDivider(int indent)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain horizontal QFrame line is drawn in WindowText, so the separator colour goes into
    // that role.
    palette.setColor(QPalette::WindowText, separatorColor(palette));
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

} // namespace

// ---------------------------------------------------------------------------

WelcomeActionCard::WelcomeActionCard(const QString& title, const QString& detail, const QIcon& icon,
                                     const QColor& accent, QWidget* parent)
    : QAbstractButton(parent), m_detail(detail), m_accent(accent)
{
    // The title is stored as the button's text, so that assistive tools can read it and
    // paintEvent() can draw it. The base class draws nothing here.
    setText(title);
    setIcon(icon);
    setToolTip(detail);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize WelcomeActionCard::sizeHint() const
{
    // The height equals that of the card row in makeMainColumn(); change the two together.
    return {200, 154};
}

void WelcomeActionCard::enterEvent(QEnterEvent* event)
{
    // QAbstractButton keeps no hover flag of its own, so the card holds one and asks for a repaint
    // at both ends of the hover.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WelcomeActionCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WelcomeActionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one pixel line is centred on its path. Moving the frame in by half a pixel makes it cover
    // whole pixels, so it is neither blurred nor cut off at the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    QColor background = m_accent;
    background.setAlphaF(0.1f);
    painter.fillPath(shape, m_hovering ? background : palette().color(QPalette::AlternateBase));
    QColor border = m_accent;
    border.setAlphaF(0.8f);
    // Hovering changes the colour and focus changes the width, so both states can be seen at the
    // same time.
    painter.setPen(QPen(m_hovering ? border : separatorColor(palette()), hasFocus() ? 2 : 1));
    painter.drawPath(shape);

    // `y` runs down the card: the icon starts at 15, and 26 for it plus a gap of 10 puts the title
    // at 51. The title takes one line of its font, and the detail wraps in what is left.
    const QRect content = rect().adjusted(15, 15, -15, -15);
    int y = content.top();
    painter.drawPixmap(content.left(), y, icon().pixmap(26, 26));
    y += 26 + 10;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(sizedFont(font(), 15, QFont::Bold));
    const QRect titleRect(content.left(), y, content.width(), painter.fontMetrics().height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    y += titleRect.height() + 10;
    painter.setPen(secondaryText(palette()));
    painter.setFont(sizedFont(font(), 11, QFont::Normal));
    painter.drawText(QRect(content.left(), y, content.width(), content.bottom() - y),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_detail);
}

// ---------------------------------------------------------------------------

RecentProjectRow::RecentProjectRow(const QUrl& url, QWidget* parent) : QAbstractButton(parent), m_url(url)
{
    // projectName() reads m_url, which the initialiser list has already set.
    setText(projectName());
    setToolTip(tr("Open %1").arg(projectName()));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RecentProjectRow::projectName() const
{
    // Removes only the last suffix, so "Summer.Tour.tarvelo" is shown as "Summer.Tour".
    return QFileInfo(m_url.toLocalFile()).completeBaseName();
}

// Shortens the home folder to "~". With a home of /home/stage, /home/stage/Shows becomes
// "~/Shows". The slash in the comparison keeps /home/stage2 from being taken for a folder inside
// it.
QString RecentProjectRow::folderText() const
{
    const QString folder = QFileInfo(m_url.toLocalFile()).absolutePath();
    const QString home = QDir::homePath();
    if (folder == home) return QStringLiteral("~");
    if (home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

// Adds up what paintEvent() draws: margin 9, name, gap 2, folder, margin 9. The vertical size
// policy is fixed, so a change to the fonts or gaps in one place must be made in the other, or the
// text is cut off.
QSize RecentProjectRow::sizeHint() const
{
    const int nameHeight = QFontMetrics(sizedFont(font(), 13, QFont::DemiBold)).height();
    const int folderHeight = QFontMetrics(sizedFont(font(), 11, QFont::Normal)).height();
    return {300, 9 + nameHeight + 2 + folderHeight + 9};
}

void RecentProjectRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecentProjectRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RecentProjectRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) painter.fillRect(rect(), ShellStyle::accent(0.08));
    if (hasFocus()) {
        painter.setPen(QPen(ShellStyle::accent(0.8), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QRect content = rect().adjusted(12, 9, -12, -9);

    // A page with lines of text, in the accent colour.
    const QRectF page(content.left() + 6, content.center().y() - 9, 14, 18);
    painter.setPen(QPen(ShellStyle::accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(page, 2, 2);
    for (int line = 0; line < 3; ++line)
        painter.drawLine(QPointF(page.left() + 3, page.top() + 5 + line * 4),
                         QPointF(page.right() - 3, page.top() + 5 + line * 4));

    const int textLeft = content.left() + 26 + 12;
    const int chevronWidth = 12;
    // Leaves room for the chevron and a gap before it. In a row 300 wide the content ends at 287
    // and the text starts at 50, so the text may take 287 - 12 - 12 - 50 = 213 pixels.
    const int textWidth = content.right() - chevronWidth - 12 - textLeft;
    const QFont nameFont = sizedFont(font(), 13, QFont::DemiBold);
    const QFont folderFont = sizedFont(font(), 11, QFont::Normal);
    const int nameHeight = QFontMetrics(nameFont).height();
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(textLeft, content.top(), textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(projectName(), Qt::ElideRight, textWidth));
    painter.setFont(folderFont);
    painter.setPen(secondaryText(palette()));
    // The folder loses its middle rather than its end, so that both its start and the innermost
    // folder stay readable.
    painter.drawText(
        QRect(textLeft, content.top() + nameHeight + 2, textWidth, QFontMetrics(folderFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(folderFont).elidedText(folderText(), Qt::ElideMiddle, textWidth));

    QColor tertiary = secondaryText(palette());
    tertiary.setAlphaF(0.6f);
    painter.setPen(QPen(tertiary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tip is the middle point of the chevron; the arms go back 5 pixels, up and down.
    const QPointF tip(content.right() - 3, content.center().y());
    painter.drawPolyline(QList<QPointF>{tip + QPointF(-5, -5), tip, tip + QPointF(-5, 5)});
}

// ---------------------------------------------------------------------------

WelcomeView::WelcomeView(DocumentController& documents, Preferences& preferences,
                         LaunchSessionState& launchSession, ActivationCoordinator* activation,
                         QWidget* parent)
    : QWidget(parent), m_documents(documents), m_preferences(preferences), m_launchSession(launchSession),
      m_activation(activation)
{
    setObjectName(QStringLiteral("welcomeView"));
    // The size never changes, which lets the window wrap itself tightly around the view.
    setFixedSize(fixedSize);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeBrandSidebar());
    layout->addWidget(makeMainColumn(), 1);

    // Keeps the list current while the window stays open. The columns are built first, because the
    // answer writes to widgets made in makeMainColumn().
    connect(&m_documents, &DocumentController::recentProjectsChanged, this,
            &WelcomeView::refreshRecentProjects);
}

QWidget* WelcomeView::makeBrandSidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("brandSidebar"));
    sidebar->setFixedWidth(286);
    // A plain child widget does not paint its own background unless told to, and the ink colour
    // set below would not show.
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    palette.setColor(QPalette::Window, ShellStyle::ink());
    sidebar->setPalette(palette);

    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(34, 34, 34, 34);
    layout->setSpacing(0);
    layout->addWidget(new LogoTile);
    layout->addStretch(1);
    QFont wordmark = sizedFont(font(), 33, QFont::Black);
    wordmark.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    layout->addWidget(coloredLabel(QStringLiteral("TAR"), wordmark, Qt::white));
    // Changing the spacing here leaves the first label as it is, because the label took a copy of
    // the font.
    wordmark.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    layout->addWidget(coloredLabel(QStringLiteral("VELO"), wordmark, ShellStyle::accent()));
    layout->addSpacing(14);
    QColor tagline = Qt::white;
    tagline.setAlphaF(0.68f);
    layout->addWidget(coloredLabel(tr("Clear stages.\nConfident changeovers."),
                                   sizedFont(font(), 16, QFont::Medium), tagline));
    layout->addStretch(1);

    QColor footerColor = Qt::white;
    footerColor.setAlphaF(0.55f);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    auto* driveIcon = new QLabel;
    driveIcon->setPixmap(
        tintedIcon(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon, footerColor, 14, style()));
    footer->addWidget(driveIcon);
    auto* footerLabel =
        coloredLabel(tr("Projects stay on this computer"), sizedFont(font(), 11, QFont::Medium), footerColor);
    footerLabel->setObjectName(QStringLiteral("storageNote"));
    footer->addWidget(footerLabel);
    footer->addStretch(1);
    layout->addLayout(footer);
    return sidebar;
}

QWidget* WelcomeView::makeMainColumn()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(7);
    titles->addWidget(ShellStyle::makeSectionLabel(tr("Welcome")));
    auto* question = new QLabel(tr("What would you like to work on?"));
    question->setFont(sizedFont(font(), 27, QFont::Bold));
    titles->addWidget(question);
    auto* subtitle = new QLabel(tr("Start from a template, explore the example, or create your own stage."));
    subtitle->setFont(sizedFont(font(), 13, QFont::Normal));
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, secondaryText(subtitlePalette));
    subtitle->setPalette(subtitlePalette);
    titles->addWidget(subtitle);
    header->addLayout(titles);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* templates = new QPushButton(QIcon::fromTheme(QStringLiteral("view-grid")), tr("Templates"));
    templates->setObjectName(QStringLiteral("templatesButton"));
    templates->setToolTip(tr("Start from a complete production template"));
    connect(templates, &QPushButton::clicked, this, &WelcomeView::showTemplateGallery);
    auto* example = new QPushButton(tr("Explore Example"));
    example->setObjectName(QStringLiteral("exploreExampleButton"));
    example->setToolTip(tr("Open a completed, unsaved example with production data"));
    QPalette examplePalette = example->palette();
    examplePalette.setColor(QPalette::Button, ShellStyle::accent());
    examplePalette.setColor(QPalette::ButtonText, ShellStyle::ink());
    example->setPalette(examplePalette);
    connect(example, &QPushButton::clicked, this, &WelcomeView::openExample);
    buttons->addWidget(templates);
    buttons->addWidget(example);
    buttons->addStretch(1);
    header->addLayout(buttons);
    layout->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Both cards get the same stretch and so the same width. The icon is tinted at the 26 pixels
    // at which the card draws it.
    auto* newCard = new WelcomeActionCard(
        tr("New Stage Plot"), tr("Start a new project with your stage size and audience direction."),
        QIcon(tintedIcon(QStringLiteral("document-new"), QStyle::SP_FileIcon, ShellStyle::accent(), 26,
                         style())),
        ShellStyle::accent());
    newCard->setObjectName(QStringLiteral("newStagePlotCard"));
    connect(newCard, &QAbstractButton::clicked, this, &WelcomeView::showNewProjectSheet);
    auto* openCard = new WelcomeActionCard(
        tr("Open Existing"), tr("Choose a .tarvelo project from this computer."),
        QIcon(tintedIcon(QStringLiteral("folder"), QStyle::SP_DirIcon, ShellStyle::amber(), 26, style())),
        ShellStyle::amber());
    openCard->setObjectName(QStringLiteral("openExistingCard"));
    connect(openCard, &QAbstractButton::clicked, this, &WelcomeView::chooseExistingProject);
    cards->addWidget(newCard, 1);
    cards->addWidget(openCard, 1);
    auto* cardRow = new QWidget;
    cardRow->setFixedHeight(154);
    cardRow->setLayout(cards);
    // Without margins the cards get the full 154 pixels of the row; default margins would squeeze
    // them.
    cards->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardRow);

    auto* recent = new QVBoxLayout;
    recent->setSpacing(10);
    auto* recentHeader = new QHBoxLayout;
    recentHeader->addWidget(ShellStyle::makeSectionLabel(tr("Recent Projects")));
    recentHeader->addStretch(1);
    // Leads to the same chooser as the Open Existing card. setRecentProjects() hides it while the
    // list is empty.
    m_openOther = new QPushButton(tr("Open Other…"));
    m_openOther->setObjectName(QStringLiteral("openOtherButton"));
    m_openOther->setToolTip(tr("Choose another Tarvelo project from this computer"));
    m_openOther->setFlat(true);
    m_openOther->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = m_openOther->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    m_openOther->setPalette(linkPalette);
    connect(m_openOther, &QPushButton::clicked, this, &WelcomeView::chooseExistingProject);
    recentHeader->addWidget(m_openOther);
    recent->addLayout(recentHeader);

    // The order in which the pages are added matters: setRecentProjects() selects 0 for the
    // placeholder and 1 for the list.
    m_recentStack = new QStackedWidget;
    // Page 0: the placeholder of an empty list.
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("noRecentProjects"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* clock = new QLabel;
    clock->setAlignment(Qt::AlignCenter);
    clock->setPixmap(tintedIcon(QStringLiteral("document-open-recent"), QStyle::SP_BrowserReload,
                                secondaryText(palette()), 32, style()));
    emptyLayout->addWidget(clock);
    auto* emptyTitle = new QLabel(tr("No Recent Projects"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setFont(sizedFont(font(), 17, QFont::Bold));
    emptyLayout->addWidget(emptyTitle);
    auto* emptyDetail = ShellStyle::makeCaption(tr("Projects you open or save will appear here."));
    emptyDetail->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyDetail);
    emptyLayout->addStretch(1);
    m_recentStack->addWidget(empty);

    // Page 1: the list in a rounded frame.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("recentProjectsList"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QWidget;
    m_recentRows = new QVBoxLayout(rows);
    m_recentRows->setContentsMargins(0, 0, 0, 0);
    m_recentRows->setSpacing(0);
    // This stretch stays the last item of the layout. It pushes the rows to the top, and a count
    // of 1 means that there are no rows.
    m_recentRows->addStretch(1);
    scroll->setWidget(rows);
    m_recentStack->addWidget(scroll);
    recent->addWidget(m_recentStack, 1);
    layout->addLayout(recent, 1);

    // Selects the placeholder page and hides the Open Other button before the first answer comes.
    setRecentProjects({});
    return column;
}

// Null when no alert is up: the alert deletes itself on closing, and the pointer clears with it.
QMessageBox* WelcomeView::errorAlert() const
{
    return m_errorAlert;
}

WelcomeView::~WelcomeView()
{
    // The alert is a window of its own.
    delete m_errorAlert.data();
}

// The pointers hold until the list is next rebuilt, which deletes the rows. Dividers are of
// another type and are left out.
QList<RecentProjectRow*> WelcomeView::recentRows() const
{
    return m_recentStack->findChildren<RecentProjectRow*>();
}

void WelcomeView::setRecentProjects(const QList<QUrl>& urls)
{
    // A list come again unchanged keeps its rows, so that a click under way
    // on one of them is never lost to a row made anew beneath the pointer.
    if (urls != m_recentProjectURLs || m_recentRows->count() == 1) {
        m_recentProjectURLs = urls;
        // Takes items from the front until the stretch alone is left. takeAt() hands over the
        // layout item but does not delete its widget, so both are deleted here.
        while (m_recentRows->count() > 1) {
            QLayoutItem* item = m_recentRows->takeAt(0);
            delete item->widget();
            delete item;
        }
        // New widgets go in just before the stretch, with a divider between neighbours but none
        // after the last. Three projects give three rows and two dividers, so the layout then
        // counts 6 items.
        for (qsizetype index = 0; index < urls.size(); ++index) {
            auto* row = new RecentProjectRow(urls[index]);
            row->setObjectName(QStringLiteral("recentProjectRow"));
            const QString path = urls[index].toLocalFile();
            connect(row, &QAbstractButton::clicked, this, [this, path] { openProject(path); });
            m_recentRows->insertWidget(m_recentRows->count() - 1, row);
            if (index + 1 < urls.size())
                m_recentRows->insertWidget(m_recentRows->count() - 1, indentedDivider(42));
        }
        m_recentStack->setCurrentIndex(urls.isEmpty() ? 0 : 1);
        m_openOther->setVisible(!urls.isEmpty());
    }
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    qCInfo(welcomeLog, "Recent projects listed: %lld: %s", qlonglong(paths.size()),
           qUtf8Printable(paths.join(u' ')));
}

void WelcomeView::refreshRecentProjects()
{
    // Only the newest request's answer is shown; older ones may come later.
    const quint64 request = ++m_recentRequest;
    m_documents.requestRecentProjects(this, [this, request](const QList<QUrl>& urls) {
        // If request 4 is answered after request 5 was made, the answer is dropped and no signal
        // is sent for it; the answer to 5 will bring both.
        if (request != m_recentRequest) return;
        setRecentProjects(urls);
        Q_EMIT recentProjectsUpdated();
    });
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at each show event, so the list is fresh whenever the window comes back. The startup
    // step inside guards itself against a second run.
    startupTask();
}

void WelcomeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window steps aside (minimised, it stays): its analytics question
    // goes with it, unanswered, and the window in its place asks it.
    if (!event->spontaneous() && m_consentSheet) m_consentSheet->withdraw();
}

void WelcomeView::startupTask()
{
    if (m_activation) m_activation->recordAppOpened();
    refreshRecentProjects();
    // The flag lives outside the view, so another welcome view sharing this state does not reopen
    // the project again. It is set before the timer starts, so that a second show during the delay
    // does not queue a second run.
    if (!m_launchSession.hasHandledStartup) {
        m_launchSession.hasHandledStartup = true;
        QTimer::singleShot(startupDelayMilliseconds, this, &WelcomeView::handleStartup);
    }
    // Last, the analytics question, when it is still open a moment later and
    // the window is still there to ask it.
    if (m_activation)
        m_activation->isAnalyticsChoicePending(consentDelay, this, [this](bool pending) {
            // Several shows may each bring an answer. The flag lets only one of them wait for its
            // turn to ask.
            if (!pending || m_consentWaits) return;
            m_consentWaits = true;
            AnalyticsConsentView::whenNoQuestionIsOpen(this, [this] {
                m_consentWaits = false;
                // Checked again because time has passed while waiting: the window may have been
                // hidden meanwhile, or a sheet may already be up.
                if (!m_activation || !isVisible() || m_consentSheet) return;
                m_consentSheet = AnalyticsConsentView::present(*m_activation, window());
            });
        });
}

// Decides how the launch ends. Files already being opened or windows already shown take precedence
// over reopening; otherwise the preference decides. The paths end in startupHandled, sent either
// here or by reopenFirstOf().
void WelcomeView::handleStartup()
{
    // Packages named on the command line are opened first.
    if (m_openingQueue && m_openingQueue->isBusy()) {
        // The whole decision is made again once the queue is empty, because by then a window may
        // be open. The connection is for a single shot, so a later drain does not start the step
        // anew.
        connect(m_openingQueue, &OpeningQueue::drained, this, &WelcomeView::handleStartup,
                Qt::SingleShotConnection);
        return;
    }
    // A document is already on screen, so the welcome window gives way and nothing further is
    // reopened.
    if (!m_documents.windows().isEmpty()) {
        Q_EMIT dismissRequested();
        Q_EMIT startupHandled();
        return;
    }
    if (!m_preferences.reopenLastProject()) {
        Q_EMIT startupHandled();
        return;
    }
    // Uses up a request number like an ordinary refresh, so an answer still on its way to an older
    // request is ignored.
    const quint64 request = ++m_recentRequest;
    m_documents.requestRecentProjects(this, [this, request](const QList<QUrl>& urls) {
        // The number guards only the display. Reopening goes ahead even when a newer request has
        // been made, since the startup step must come to an end.
        if (request == m_recentRequest) {
            setRecentProjects(urls);
            Q_EMIT recentProjectsUpdated();
        }
        reopenFirstOf(urls);
    });
}

// Takes the list by value and shortens it at every step: with A, B and C, a failure of A leads to
// a call with B and C. The empty list ends the chain, so it cannot go on for ever.
void WelcomeView::reopenFirstOf(QList<QUrl> urls)
{
    // Failures are silent here: the next project is tried, and when none
    // opens the welcome window simply stays.
    if (urls.isEmpty()) {
        Q_EMIT startupHandled();
        return;
    }
    const QUrl first = urls.takeFirst();
    m_documents.openDocument(first.toLocalFile(), this,
                             [this, rest = std::move(urls)](const DocumentController::OpenResult& result) {
                                 // Dismissal comes before startupHandled, so listeners to the
                                 // latter find that the window has already been asked to close.
                                 if (result.window) Q_EMIT dismissRequested();
                                 // The user chose not to open a project that is open elsewhere.
                                 if (result.window || result.cancelled)
                                     Q_EMIT startupHandled();
                                 else
                                     reopenFirstOf(rest);
                             });
}

void WelcomeView::showNewProjectSheet()
{
    // A second click brings the open sheet to the front instead of stacking another and losing
    // sight of what was entered.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto* sheet = new NewRivoraView(m_preferences.showGridByDefault(),
                                    m_preferences.defaultPaperSizeIsLetter() ? rivora::PaperSize::letter
                                                                             : rivora::PaperSize::a4,
                                    window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &NewRivoraView::created, this, &WelcomeView::createProject);
    m_sheet = sheet;
    // open() returns at once and blocks just the parent window. The result therefore comes through
    // the created signal and not from this call.
    sheet->open();
}

void WelcomeView::chooseExistingProject()
{
    auto* dialog = new PackageFileDialog(PackageFileDialog::Mode::open, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The path is read now and copied into the timer's lambda, because the dialog deletes
        // itself on closing.
        if (const std::optional<QString> path = dialog->chosenPath()) {
            // After the dialog has gone, so that an alert is not stacked on it.
            QTimer::singleShot(0, this, [this, chosen = *path] { openProject(chosen); });
        }
    });
    dialog->open();
}

// Opens one project the user picked. A window means success and dismisses the view; a cancelled
// opening changes nothing. Otherwise the list is fetched again and the failure is shown, unlike at
// startup, where failures stay silent.
void WelcomeView::openProject(const QString& path)
{
    m_documents.openDocument(path, this, [this, path](const DocumentController::OpenResult& result) {
        if (result.window) {
            Q_EMIT dismissRequested();
            return;
        }
        if (result.cancelled) return;
        refreshRecentProjects();
        OpenFailures failures;
        failures.add({path, result.errorMessage});
        showOpenFailures(failures);
    });
}

void WelcomeView::showOpenFailure(const QString& message)
{
    OpenFailures failures;
    // Without a path there is no package name to look for, so only overlong words in the message
    // are shortened.
    failures.add({QString(), message});
    showOpenFailures(failures);
}

namespace {

// The message with every name in it no wider than `width`: the package's
// path, its folder and its name where they appear, and any other run of
// characters without a space, each losing its middle when wider.
QString withNamesFitting(QString message, const QString& path, const QFontMetrics& metrics, int width)
{
    const auto fit = [&metrics, width](const QString& name) {
        return metrics.horizontalAdvance(name) > width ? metrics.elidedText(name, Qt::ElideMiddle, width)
                                                       : name;
    };
    if (!path.isEmpty()) {
        // Goes from the longest name to the shortest, so a full path is shortened as a whole
        // before its parts are looked for. Names that contain spaces are handled here, since the
        // word loop below would see them in pieces.
        const QFileInfo info(path);
        for (const QString& name :
             {QDir::toNativeSeparators(path), QDir::toNativeSeparators(info.absolutePath()), info.fileName()})
            if (name.size() > 1 && message.contains(name)) message.replace(name, fit(name));
    }
    // Catches other long runs, which could not be wrapped and would widen the alert. Joining with
    // the same character restores the spaces as they were.
    QStringList words = message.split(u' ');
    for (QString& word : words)
        word = fit(word);
    return words.join(u' ');
}

} // namespace

// Failures that arrive while the alert is up are added to it, so the user sees one alert instead
// of a pile. Once it has been closed, the next failure starts a new collection.
void WelcomeView::showOpenFailures(const OpenFailures& failures)
{
    if (failures.count == 0) return;
    if (!m_errorAlert) m_shownFailures = {};
    m_shownFailures.add(failures);
    QMessageBox* alert = m_errorAlert;
    const bool isNew = !alert;
    // A window of its own that stays in front: the welcome window may step
    // aside for a reopened project while the alert is up.
    if (isNew) alert = makeFailureAlert(nullptr, tr("Couldn’t Open Project"), tr("Couldn’t Open Project"));
    // Widths are measured in the alert's own font, because that is what the text will be drawn in.
    const QFontMetrics metrics(alert->font());
    QStringList paragraphs;
    for (const OpenFailure& failure : m_shownFailures.first) {
        const QString message =
            failure.message.isEmpty() ? tr("The project could not be opened.") : failure.message;
        paragraphs.append(withNamesFitting(message, failure.path, metrics, openFailureNameWidth));
    }
    // `count` is the total, and `first` holds the failures kept with their messages. If 7 failed
    // and 5 are kept, five paragraphs are followed by "And 2 more."
    const qsizetype unnamed = m_shownFailures.count - m_shownFailures.first.size();
    if (unnamed > 0) paragraphs.append(tr("And %L1 more.").arg(unnamed));
    // A new alert starts with the singular title. The count only grows while the alert is up, so
    // there is no way back to handle.
    if (m_shownFailures.count > 1) {
        alert->setWindowTitle(tr("Couldn’t Open Projects"));
        alert->setText(tr("Couldn’t Open %L1 Projects").arg(m_shownFailures.count));
    }
    alert->setInformativeText(paragraphs.join(QStringLiteral("\n\n")));
    // Done once per alert and before it is first shown: changing window flags hides a visible
    // window, and the spacer would otherwise be added again with every failure.
    if (isNew) {
        alert->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        alert->setObjectName(QStringLiteral("openFailureAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::ApplicationModal);
        alert->setWindowFlag(Qt::WindowStaysOnTopHint);
        // Wide enough for its title and a file name; after the text, whose
        // first setting lays the alert out afresh.
        if (auto* grid = qobject_cast<QGridLayout*>(alert->layout()))
            grid->addItem(new QSpacerItem(openFailureAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }
    qCInfo(welcomeLog, "Open failures shown: %lld, %lld named", qlonglong(m_shownFailures.count),
           qlonglong(m_shownFailures.first.size()));
    // The alert was already up before this call. It is fitted to its longer text and brought back
    // inside the screen, without taking the focus again.
    if (m_errorAlert) {
        alert->adjustSize();
        placeWindowOnScreen(*alert, isVisible() ? window() : QApplication::activeWindow());
        return;
    }
    m_errorAlert = alert;
    alert->show(); // open() would make it modal to its (absent) parent only
    // Over the welcome window while it is shown, inside the screen always.
    if (isVisible()) alert->move(window()->geometry().center() - alert->rect().center());
    placeWindowOnScreen(*alert, isVisible() ? window() : QApplication::activeWindow());
    alert->raise();
    alert->activateWindow();
}

// Receives the finished project from the sheet. The document is created before the dismissal is
// sent, and the event is recorded only when there is a coordinator.
void WelcomeView::createProject(const rivora::RivoraProject& project)
{
    m_documents.newDocument(project);
    if (m_activation) m_activation->recordProjectCreated();
    Q_EMIT dismissRequested();
}

void WelcomeView::showTemplateGallery()
{
    // The callback holds a QPointer because the gallery may still call it after this view is gone;
    // the choice is then ignored.
    TemplateGalleryView::present(window(),
                                 [view = QPointer<WelcomeView>(this)](const TemplateGalleryEntry& entry) {
                                     if (view) view->openGalleryEntry(entry);
                                 });
}

void WelcomeView::openGalleryEntry(const TemplateGalleryEntry& entry)
{
    // Made afresh: two documents from one card share no identifiers.
    m_documents.newDocument(entry.makeProject());
    if (m_activation) {
        // An entry without a template id is the example, so it is recorded just as openExample()
        // does.
        if (entry.templateID)
            m_activation->recordTemplateOpened(*entry.templateID);
        else
            m_activation->recordExampleOpened();
    }
    Q_EMIT dismissRequested();
}

void WelcomeView::openExample()
{
    // The example goes in as a new document and not through openDocument(), so no file path is
    // involved.
    m_documents.newDocument(rivora::RivoraProject::example());
    if (m_activation) m_activation->recordExampleOpened();
    Q_EMIT dismissRequested();
}

// ---------------------------------------------------------------------------

WelcomeWindow::WelcomeWindow(DocumentController& documents, Preferences& preferences,
                             LaunchSessionState& launchSession, ActivationCoordinator* activation,
                             QWidget* parent)
    : QMainWindow(parent), m_view(new WelcomeView(documents, preferences, launchSession, activation))
{
    setObjectName(QStringLiteral("welcomeWindow"));
    setWindowTitle(tr("Welcome to Tarvelo"));
    setCentralWidget(m_view);
    // Ties the window to the size its content asks for. The view has a fixed size, so the user
    // cannot resize the window.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // close() goes through closeEvent(), so a dismissal by the view and a click on the close
    // button both end in the closed signal.
    connect(m_view, &WelcomeView::dismissRequested, this, &QWidget::close);
}

void WelcomeWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class decides first. If the close was refused the window stays, and listeners must
    // not be told that it has gone.
    if (event->isAccepted()) Q_EMIT closed();
}

} // namespace tarvelo
