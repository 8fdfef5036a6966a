/*
 * Shows a searchable popup list of symbols and reports the chosen one through a callback. The
 * search text, favorites, recent entries and symbol list go through SymbolPickerModel into
 * sections, from which rebuild makes one row widget per symbol. Rows carry a flat index that runs
 * across the sections, and m_navigation holds the single highlighted index that mouse hover and
 * arrow keys share. A click or Return ends in pick, Escape in the cancel callback; closing the
 * popup is left to those callbacks. Changes to the library's data show after refresh.
 */
#include "editor/SymbolPickerPopover.h"

#include "theme/AppTheme.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/JsonCoding.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using rivora::SymbolDescriptor;

namespace tarvelo {

namespace {

constexpr int iconSide = 30;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(AppTheme::separator().name(QColor::HexArgb)));
    return line;
}

// A magnifying glass in the secondary text colour.
QPixmap magnifyingGlass(int side, const QColor& color, qreal ratio)
{
    // Allocated in device pixels but painted in logical ones: side 14 at ratio 2 makes 28 by 28
    // pixels. The ratio must be set before the painter is opened for the coordinates below to fit.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The handle starts just outside the ring: on the diagonal the ring ends at 0.42 + 0.3 * 0.707
    // = 0.63 of the side, the line begins at 0.64.
    const qreal r = side * 0.3;
    painter.drawEllipse(QPointF(side * 0.42, side * 0.42), r, r);
    painter.drawLine(QPointF(side * 0.64, side * 0.64), QPointF(side * 0.9, side * 0.9));
    return pixmap;
}

// A paper-coloured tile with the symbol's initial, for when the library gives no icon.
QPixmap plainTile(const SymbolDescriptor& descriptor, int side, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // Inset by half a unit so that the one-unit border fills whole units: at side 30 the outline
    // runs from 0.5 to 29.5 and its stroke covers 0 to 30 without being cut off.
    tile.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 6, 6);
    painter.fillPath(tile, AppTheme::paper());
    painter.setPen(QPen(AppTheme::separator(), 1));
    painter.drawPath(tile);
    painter.setPen(AppTheme::ink());
    QFont font = painter.font();
    font.setPixelSize(side / 2);
    font.setBold(true);
    painter.setFont(font);
    // An empty name leaves the tile blank.
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, descriptor.name.left(1).toUpper());
    return pixmap;
}

QColor secondaryText(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

} // namespace

SymbolPickerRow::SymbolPickerRow(const SymbolDescriptor& descriptor, int flatIndex, bool isFavorite,
                                 const QPixmap& icon, QWidget* parent)
    : QWidget(parent), m_descriptor(descriptor), m_flatIndex(flatIndex), m_isFavorite(isFavorite)
{
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Add %1 to the stage").arg(descriptor.name));
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(9);

    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon);
    iconLabel->setFixedSize(iconSide, iconSide);
    layout->addWidget(iconLabel, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(descriptor.name, this);
    // Without this QLabel guesses the format, and a name that looks like markup would be rendered
    // instead of shown as written.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(12);
    name->setFont(nameFont);
    auto* category = new QLabel(rivora::rawValue(descriptor.category), this);
    category->setTextFormat(Qt::PlainText);
    QFont categoryFont = category->font();
    categoryFont.setPointSizeF(9);
    category->setFont(categoryFont);
    QPalette secondary = category->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(this));
    category->setPalette(secondary);
    texts->addWidget(name);
    texts->addWidget(category);
    layout->addLayout(texts, 1);
    layout->addSpacing(4);

    if (isFavorite) {
        auto* star = new QLabel(QStringLiteral("\u2605"), this);
        star->setAccessibleName(QStringLiteral("Favorite"));
        QPalette starPalette = star->palette();
        starPalette.setColor(QPalette::WindowText, AppTheme::accent());
        star->setPalette(starPalette);
        layout->addWidget(star, 0, Qt::AlignVCenter);
    }
}

void SymbolPickerRow::setHighlighted(bool highlighted)
{
    // setHighlightedIndex calls this on every row for each move, so only the rows that change ask
    // for a repaint.
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    update();
}

void SymbolPickerRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The popover moves its highlight here, so pointer and arrow keys never mark two different
    // rows.
    Q_EMIT hovered(m_flatIndex);
}

void SymbolPickerRow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Letting go outside the row picks nothing, so a press can be taken back by dragging away. The
    // signal comes last because the pick may lead to this row being deleted.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_descriptor);
}

void SymbolPickerRow::paintEvent(QPaintEvent*)
{
    if (!m_highlighted) return;
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::blueTint());
}

SymbolPickerPopover::SymbolPickerPopover(SymbolPickerLibrary library,
                                         std::function<void(const SymbolDescriptor&)> onPick,
                                         std::function<void()> onCancel, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_library(std::move(library)),
      m_onPick(std::move(onPick)), m_onCancel(std::move(onCancel)),
      m_symbols(rivora::SymbolCatalog::builtIn())
{
    setObjectName(QStringLiteral("SymbolPickerPopover"));
    setFixedSize(popoverSize);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 10);
    searchRow->setSpacing(8);
    auto* glass = new QLabel(this);
    glass->setPixmap(magnifyingGlass(14, secondaryText(this), devicePixelRatioF()));
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search symbols"));
    m_search->setAccessibleName(QStringLiteral("Search symbols"));
    m_search->setFrame(false);
    // Keyboard focus stays in the search field while the user chooses, so the popover has to see
    // the arrow keys and Escape before the field does.
    m_search->installEventFilter(this);
    searchRow->addWidget(glass, 0, Qt::AlignVCenter);
    searchRow->addWidget(m_search, 1, Qt::AlignVCenter);
    column->addLayout(searchRow);
    column->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list and the empty state share this place in the column with equal stretch; rebuild
    // shows exactly one of them.
    column->addWidget(m_scroll, 1);
    m_empty = new TarveloEmptyState(QStringLiteral("No matching symbols"),
                                    QStringLiteral("Try another name or search by category."),
                                    QStringLiteral("magnifyingglass"), this);
    column->addWidget(m_empty, 1);

    column->addWidget(divider(this));
    auto* hint =
        new QLabel(QStringLiteral("\u2191\u2193 to choose \u00b7 Return to add \u00b7 Esc to close"), this);
    QFont hintFont = hint->font();
    hintFont.setPointSizeF(10);
    hint->setFont(hintFont);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, secondaryText(this));
    hint->setPalette(hintPalette);
    hint->setContentsMargins(12, 7, 12, 7);
    column->addWidget(hint);

    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // New text means new results, so the highlight returns to the first one. It must be reset
        // before rebuild, which marks the highlighted row as it creates the rows.
        m_navigation.highlightedIndex = 0;
        rebuild();
    });
    // The event filter lets Return through to the field, which reports it here.
    connect(m_search, &QLineEdit::returnPressed, this, &SymbolPickerPopover::pickHighlighted);

    // Comes last because it reads the search field and fills the scroll area and empty state made
    // above.
    rebuild();
}

void SymbolPickerPopover::setSymbols(QList<SymbolDescriptor> symbols)
{
    m_symbols = std::move(symbols);
    // The sections and rows still describe the old symbols until they are rebuilt. The highlight
    // keeps its index, limited to the new count.
    refresh();
}

void SymbolPickerPopover::popup(QWidget* anchor)
{
    // Every presentation starts afresh.
    m_navigation = {};
    // Clearing a non-empty field emits textChanged, which rebuilds; an empty field would emit
    // nothing, so the list is rebuilt directly. Either way the favorites and recent entries are
    // read afresh.
    if (m_search->text().isEmpty())
        rebuild();
    else
        m_search->clear();
    if (anchor) {
        QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
        if (const QScreen* screen = anchor->screen()) {
            const QRect available = screen->availableGeometry();
            // Keeps the popup inside the screen horizontally: with an available right edge of 1919
            // and a width of 300, the left edge goes no further than 1619. The inner max is needed
            // because std::clamp requires an upper bound not below the lower one, which a very
            // narrow screen would break.
            position.setX(std::clamp(position.x(), available.left(),
                                     std::max(available.left(), available.right() - width())));
        }
        move(position);
    }
    show();
    raise();
    activateWindow();
    m_search->setFocus(Qt::PopupFocusReason);
}

void SymbolPickerPopover::refresh()
{
    rebuild();
}

bool SymbolPickerPopover::isShowingEmptyState() const
{
    // Asks for the label's own state: isVisible would also be false whenever the popover itself is
    // not shown.
    return !m_empty->isHidden();
}

QPixmap SymbolPickerPopover::iconFor(const SymbolDescriptor& descriptor) const
{
    // The library may have no icon function, or return a null pixmap for this symbol; both end in
    // the drawn tile.
    if (m_library.icon) {
        const QPixmap icon = m_library.icon(descriptor, iconSide);
        if (!icon.isNull()) return icon;
    }
    return plainTile(descriptor, iconSide, devicePixelRatioF());
}

void SymbolPickerPopover::rebuild()
{
    // The library's functions are optional; a missing one counts as an empty set or list. They are
    // asked again on each rebuild, so nothing here has to track their changes.
    m_favorites = m_library.favorites ? m_library.favorites() : QSet<QString>();
    const QStringList recent = m_library.recent ? m_library.recent() : QStringList();
    m_sections = SymbolPickerModel::sections(m_search->text(), m_favorites, recent, m_symbols);
    const int total = SymbolPickerModel::totalCount(m_sections);
    // The list may have changed under the highlight while the popover is open.
    m_navigation.clamp(total);

    // These pointers belong to the old list widget, which is deleted further down, so they must
    // not outlive it.
    m_rows.clear();
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    for (const SymbolPickerModel::Section& section : m_sections) {
        auto* title = new TarveloSectionLabel(section.title, list);
        title->setContentsMargins(12, 10, 12, 4);
        layout->addWidget(title);
        for (int i = 0; i < section.symbols.size(); ++i) {
            const SymbolDescriptor& descriptor = section.symbols[i];
            // The flat index continues across sections: a section starting at 3 numbers its rows
            // 3, 4, 5. A symbol listed in two sections would thus still have two distinct rows.
            auto* row = new SymbolPickerRow(descriptor, section.startIndex + i,
                                            m_favorites.contains(descriptor.id), iconFor(descriptor), list);
            row->setHighlighted(row->flatIndex() == m_navigation.highlightedIndex);
            connect(row, &SymbolPickerRow::hovered, this, &SymbolPickerPopover::setHighlightedIndex);
            connect(row, &SymbolPickerRow::clicked, this, &SymbolPickerPopover::pick);
            layout->addWidget(row);
            m_rows.append(row);
        }
    }
    layout->addStretch(1);
    m_scroll->setWidget(list); // deletes the previous list
    m_list = list;
    m_scroll->setVisible(total > 0);
    m_empty->setVisible(total == 0);
}

void SymbolPickerPopover::setHighlightedIndex(int index)
{
    // Hover repeats the current index often; returning early avoids needless scrolling and walking
    // through the rows.
    if (index == m_navigation.highlightedIndex) return;
    m_navigation.highlightedIndex = index;
    for (SymbolPickerRow* row : std::as_const(m_rows)) {
        row->setHighlighted(row->flatIndex() == index);
        if (row->flatIndex() == index) m_scroll->ensureWidgetVisible(row, 0, 0);
    }
}

void SymbolPickerPopover::pickHighlighted()
{
    // With no highlighted symbol, Return does nothing.
    if (const auto symbol = m_navigation.highlightedSymbol(m_sections)) pick(*symbol);
}

// Clicks and Return both end here. It only reports the choice and leaves the popover open; hiding
// it is up to the callback.
void SymbolPickerPopover::pick(const SymbolDescriptor& descriptor)
{
    // A copy: the pick may close the popover and rebuild or delete the rows.
    const SymbolDescriptor chosen = descriptor;
    if (m_onPick) m_onPick(chosen);
}

bool SymbolPickerPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int total = SymbolPickerModel::totalCount(m_sections);
        if (key->key() == Qt::Key_Down) {
            // The move is made on a copy because setHighlightedIndex returns early when the index
            // equals the stored one; moving m_navigation itself would leave the rows and the
            // scroll position unchanged.
            SymbolPickerNavigation next = m_navigation;
            next.moveDown(total);
            setHighlightedIndex(next.highlightedIndex);
            // Returning true keeps the key from the search field, which would otherwise act on it
            // as well.
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            SymbolPickerNavigation next = m_navigation;
            next.moveUp();
            setHighlightedIndex(next.highlightedIndex);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (m_onCancel) m_onCancel();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SymbolPickerPopover::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focus is not in the search field. QWidget would close a popup on Escape by
    // itself; handling it here leaves that decision to the cancel callback.
    if (event->key() == Qt::Key_Escape) {
        if (m_onCancel) m_onCancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SymbolPickerPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Sent however the popover was hidden, whether by a click outside it or by a callback, so
    // listeners need only this one signal.
    Q_EMIT closed();
}

} // namespace tarvelo
