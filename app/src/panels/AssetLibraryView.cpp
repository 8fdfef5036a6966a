/*
 * Shows the symbol catalogue, the user's saved sets, favourites and recent symbols as one
 * searchable tree, and turns clicks, keys and drags on its rows into actions. Rows hold a kind and
 * an identifier, not pointers to what they stand for; `activate` looks the identifier up again
 * when the action runs. A change in the library or the search text leads to `rebuild`, which
 * throws the rows away and makes new ones, so no row pointer may be kept across it.
 * `makeSymbolLibrary` connects the view's callbacks to the editor session and must be given
 * objects that outlive the view.
 */
#include "panels/AssetLibraryView.h"

#include "editing/FailureMessage.h"
#include "editing/PersonalSymbolLibrary.h"
#include "panels/CustomSymbolImport.h"
#include "session/EditorNavigation.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <RivoraCatalog/ProfessionalSymbolRenderer.h>
#include <RivoraCatalog/RiserPlanRenderer.h>
#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/JsonCoding.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace rivora;

namespace tarvelo {

namespace {

const QColor& symbolInk()
{
    static const QColor color = QColor::fromRgbF(0.02f, 0.12f, 0.16f, 1);
    return color;
}

// Ten corners, 36 degrees apart, alternate between radius 13 and 5.5 to make a five-pointed star.
// The walk starts straight up, as y grows downwards: corner 0 is at (16, 4), and corner 5, an
// inner one, is at (16, 22.5).
QIcon starIcon(bool filled, const QColor& color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 13 : 5.5;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(16 + radius * std::cos(angle), 17 + radius * std::sin(angle));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    painter.setPen(QPen(color, 2));
    if (filled) painter.setBrush(color);
    painter.drawPath(path);
    return QIcon(pixmap);
}

bool isFavorite(const PersonalSymbolLibrary& library, const QString& id)
{
    return library.favorites().contains(id);
}

// A symbol's icon drawn when a row first shows it, at the size and pixel
// ratio it is shown at: the library lists the whole catalogue, and drawing
// every picture up front held a new window for a tenth of a second.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(const SymbolDescriptor& descriptor, int side) : m_descriptor(descriptor), m_side(side) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon is asked for in device pixels and drawn back into the logical `rect`: a 24 by
        // 24 rect on a screen of ratio 2 asks for 48 by 48.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
        const QSize pixels = rect.size() * ratio;
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    // `size` is in device pixels; the picture is the one drawn for the
    // icon's own side at the ratio that size asks for.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The longer edge decides the ratio, and small requests stay at 1. With a side of 24, a 48
        // by 48 request gives 2 and a 16 by 16 one gives 1, not 0.67, leaving the caller to scale
        // that picture down.
        const qreal ratio = std::max<qreal>(1, qreal(std::max(size.width(), size.height())) / m_side);
        QPixmap picture = SymbolLibraryIcon::pixmap(m_descriptor, m_side, ratio);
        // Selected and active rows use the plain picture; the style greys it for a disabled one.
        if (mode != QIcon::Disabled) return picture;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
    }

    // QIcon calls this when it needs an engine of its own, and owns the result.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_descriptor, m_side); }

private:
    // Held by value, because the icon may be painted long after the descriptor it was made from is
    // gone.
    SymbolDescriptor m_descriptor;
    int m_side;
};

} // namespace

// Paints the tile's background, then its rim, then the symbol inset from the edge. The painter's
// state is saved and restored, so the caller's pen, brush and hints survive.
void SymbolLibraryIcon::draw(QPainter& painter, const SymbolDescriptor& descriptor, const QRectF& tile)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one unit wide is centred on its path. Moving the path in by half a unit makes the rim
    // of a 24-unit tile run along 0.5 and 23.5 and cover whole units, without being cut off at the
    // edge.
    const QRectF box = tile.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::paper());
    painter.drawRoundedRect(box, 4, 4);
    QColor rim = AppTheme::ink();
    rim.setAlphaF(0.12f);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    QRectF r = tile.adjusted(2, 2, -2, -2);
    // Riser plans have their own renderer. Other symbols try the artwork for their id first, and
    // the drawing made from the general shape is used when that call returns false. The insets add
    // up: 3 units from the tile's edge for a riser, 2 for artwork, 4 for a shape.
    if (descriptor.usesTopDownRiserPlan()) {
        RiserPlanRenderer::draw(r.adjusted(1, 1, -1, -1), painter, symbolInk());
    } else if (!SymbolArtworkRenderer::draw(descriptor.id, r, painter, SymbolRenderIntent::thumbnail)) {
        ProfessionalSymbolRenderer::draw(descriptor.shape, r.adjusted(2, 2, -2, -2), painter, symbolInk());
    }
    painter.restore();
}

// Draws a picture once for a given id, side and ratio and keeps it for the life of the program.
// Descriptors with the same id share a picture, and it keeps the theme colours it was first drawn
// with. The cache has no lock, so calls belong on the GUI thread, as with other pixmap work.
QPixmap SymbolLibraryIcon::pixmap(const SymbolDescriptor& descriptor, int side, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    // For an id "abc" at side 24 and ratio 2 the key is "abc@24x2".
    const QString key =
        descriptor.id + u'@' + QString::number(side) + u'x' + QString::number(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The painter's own scope ends the painting before the pixmap goes into the cache, so that
        // the stored copy shares the finished pixels.
        QPainter painter(&pixmap);
        draw(painter, descriptor, QRectF(0, 0, side, side));
    }
    cache.insert(key, pixmap);
    return pixmap;
}

// The key has no pixel ratio, since the engine settles the ratio when it paints; one icon serves
// screens of different density. Making the icon draws nothing yet.
QIcon SymbolLibraryIcon::icon(const SymbolDescriptor& descriptor, int side)
{
    static QHash<QString, QIcon> cache;
    const QString key = descriptor.id + u'@' + QString::number(side);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // The icon takes ownership of the engine.
    const QIcon icon(new SymbolIconEngine(descriptor, side));
    cache.insert(key, icon);
    return icon;
}

SymbolLibraryList::SymbolLibraryList(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Without mouse tracking, `itemEntered` would not fire while no button is held, and the star
    // and trash icons would not follow the pointer.
    setMouseTracking(true);
}

// A real press begins a new click, so it drops the mark that an earlier double click left behind.
void SymbolLibraryList::mousePressEvent(QMouseEvent* event)
{
    // A press the view makes up while it handles a double click (the row
    // under the pointer is not the one first pressed) is still its second click.
    if (!m_handlingDoubleClick) m_finishingDoubleClick = false;
    QTreeWidget::mousePressEvent(event);
}

// A double click arrives as press, release, double click, release. The finishing mark stays set
// after this handler returns, so that the click reported on the last release can still be
// recognised; the handling mark covers just the base class call, during which a press may be made
// up.
void SymbolLibraryList::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_finishingDoubleClick = true;
    m_handlingDoubleClick = true;
    QTreeWidget::mouseDoubleClickEvent(event);
    m_handlingDoubleClick = false;
}

// Return and Enter on a current row become `returnPressed` and go no further, so the base class
// does not treat them as an activation as well. While a cell is being edited the key belongs to
// the editor.
void SymbolLibraryList::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() &&
        state() != QAbstractItemView::EditingState) {
        Q_EMIT returnPressed(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QStringList SymbolLibraryList::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

// The drag carries the first row in `items` that is a symbol or a set; later ones are left out.
// With no such row the result is null and the view starts no drag. The caller owns the returned
// data.
QMimeData* SymbolLibraryList::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    for (QTreeWidgetItem* item : items) {
        const int kind = item->data(0, AssetLibraryView::kindRole).toInt();
        const QString id = item->data(0, AssetLibraryView::identifierRole).toString();
        QString text;
        if (kind == AssetLibraryView::symbolRow)
            text = AssetLibraryView::symbolDragText(id);
        else if (kind == AssetLibraryView::setRow)
            text = AssetLibraryView::setDragText(QUuid(id));
        else
            continue;
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    }
    return nullptr;
}

// Builds the header, search field, list and empty state from top to bottom, then connects them.
// The callbacks such as `onImport` are tested when they are needed, so they can be assigned after
// construction.
AssetLibraryView::AssetLibraryView(PersonalSymbolLibrary& library, QWidget* parent)
    : QWidget(parent), m_library(library)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_importButton = new QToolButton;
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setText(QStringLiteral("Import"));
    m_importButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_importButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_importButton->setAutoRaise(true);
    m_importButton->setToolTip(QStringLiteral("Import PDF, PNG, or JPEG symbol"));
    connect(m_importButton, &QToolButton::clicked, this, [this] {
        if (onImport) onImport();
    });
    m_header = new TarveloPaneHeader(QStringLiteral("Symbol Library"), QString(), m_importButton);
    m_layout->addWidget(m_header);

    m_searchField = new QLineEdit;
    m_searchField->setPlaceholderText(QStringLiteral("Search symbols"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, &AssetLibraryView::setSearch);
    auto* searchRow = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 6, 8, 6);
    searchLayout->addWidget(m_searchField);
    m_layout->addWidget(searchRow);

    m_list = new SymbolLibraryList;
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setIconSize(QSize(iconSide, iconSide));
    m_list->setIndentation(12);
    // `clicked` already opens and closes a category on a click, and the view's own double-click
    // handling would add another toggle on top.
    m_list->setExpandsOnDoubleClick(false);
    // A long name keeps its start and its end ("Four-Piece…Kit").
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setUniformRowHeights(false);
    m_list->setFrameShape(QFrame::NoFrame);
    // The last column would otherwise take up the spare width; here the name column gets it, and
    // the narrow column for star, trash or count keeps its 32 pixels.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_list->header()->resizeSection(1, 32); // a star or a three-digit count
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // One click on a row, or Return on the current row, is the row's action;
    // a double click is no second one.
    connect(m_list, &SymbolLibraryList::returnPressed, this, [this](QTreeWidgetItem* item) {
        // Kind and identifier are copied out now because the queued call runs later, when a
        // rebuild may have deleted `item`.
        const int kind = item->data(0, kindRole).toInt();
        const QString id = item->data(0, identifierRole).toString();
        QMetaObject::invokeMethod(
            this, [this, kind, id] { activate(kind, id); }, Qt::QueuedConnection);
    });
    connect(m_list, &QTreeWidget::itemClicked, this, &AssetLibraryView::clicked);
    connect(m_list, &QTreeWidget::itemEntered, this,
            [this](QTreeWidgetItem* item, int) { setHovered(item); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &AssetLibraryView::showRowMenu);
    // Remembers which categories are open, so that `rebuild` can open them again. The expansions
    // `rebuild` makes itself are skipped through `m_rebuilding`, as they come from this very set.
    // The casts to void let both branches of the conditional have the same type.
    const auto follow = [this](QTreeWidgetItem* item, bool expanded) {
        if (m_rebuilding || item->data(0, kindRole).toInt() != categoryRow) return;
        const auto category = static_cast<SymbolCategory>(item->data(0, identifierRole).toInt());
        expanded ? (void)m_expandedCategories.insert(category) : (void)m_expandedCategories.remove(category);
    };
    connect(m_list, &QTreeWidget::itemExpanded, this,
            [follow](QTreeWidgetItem* item) { follow(item, true); });
    connect(m_list, &QTreeWidget::itemCollapsed, this,
            [follow](QTreeWidgetItem* item) { follow(item, false); });
    m_layout->addWidget(m_list, 1);

    m_emptyState = new TarveloEmptyState(QStringLiteral("No matching symbols"),
                                         QStringLiteral("Try another name or search by category."),
                                         QStringLiteral("magnifyingglass"));
    m_emptyState->hide();
    m_layout->addWidget(m_emptyState, 1);

    // Mouse events of a scrolling view go to its viewport, so the filter has to sit there and not
    // on the list.
    m_list->viewport()->installEventFilter(this);
    m_deferredRebuild.setSingleShot(true);
    // Connected before the first `rebuild` below, which needs the header, the list and the empty
    // state to exist.
    connect(&m_deferredRebuild, &QTimer::timeout, this, &AssetLibraryView::rebuild);
    connect(&m_library, &PersonalSymbolLibrary::changed, this, &AssetLibraryView::libraryChanged);
    rebuild();
}

// Notes when the list was last pressed and whether the pointer is over it, which `libraryChanged`
// needs to decide on a delay. It watches without consuming: the event still goes on to the list.
bool AssetLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A double click restarts the clock too, so the delay is measured from the second
            // press.
            m_lastPress.start();
            m_pointerOnList = true;
            break;
        case QEvent::MouseMove:
        case QEvent::Enter:
            m_pointerOnList = true;
            break;
        case QEvent::Leave:
            m_pointerOnList = false;
            // Once the pointer has left, no second click can land on a row that moved, so a
            // waiting rebuild runs at once.
            if (m_deferredRebuild.isActive()) {
                m_deferredRebuild.stop();
                rebuild();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the list, but holds back when the recent symbols alone have changed shortly after a
// press. A new recent symbol can shift the rows below it, and the second click of a double click
// would then hit a different row.
void AssetLibraryView::libraryChanged()
{
    QList<QUuid> sets;
    for (const SavedSymbolSet& set : m_library.sets())
        sets.append(set.id);
    // The comparison is with what the last `rebuild` showed. If nothing here differs, for example
    // when a set changed but kept its id, this is false and the list is rebuilt at once.
    const bool onlyRecentChanged = m_library.favorites() == m_shownFavorites && sets == m_shownSets &&
                                   m_library.recent() != m_shownRecent;
    const int interval = QApplication::doubleClickInterval();
    // Before the first press the time counts as a full interval, which means no delay.
    const qint64 sincePress = m_lastPress.isValid() ? m_lastPress.elapsed() : interval;
    if (onlyRecentChanged && m_pointerOnList && sincePress < interval) {
        // Waits for the rest of the interval: with 400 ms and a press 150 ms ago, the rebuild
        // comes in 250 ms. A further change in that time starts the timer again with what is then
        // left.
        m_deferredRebuild.start(int(interval - sincePress));
        return;
    }
    rebuild();
}

// An empty search gives the whole catalogue; otherwise the matches come in catalogue order.
QList<SymbolDescriptor> AssetLibraryView::filteredDescriptors(const QString& search)
{
    if (search.isEmpty()) return SymbolCatalog::builtIn();
    QList<SymbolDescriptor> result;
    for (const SymbolDescriptor& descriptor : SymbolCatalog::builtIn())
        if (descriptor.matches(search)) result.append(descriptor);
    return result;
}

// An id "abc" gives "tarvelo:abc". The text for a set begins with the same prefix, so whoever
// reads a drop has to look for "tarvelo:set:" first.
QString AssetLibraryView::symbolDragText(const QString& assetID)
{
    return QStringLiteral("tarvelo:") + assetID;
}

QString AssetLibraryView::setDragText(const QUuid& setID)
{
    return QStringLiteral("tarvelo:set:") + uuidText(setID);
}

// The switch has no default, which lets a compiler point out a category added later. A value
// outside the enumeration gives an empty name.
QString AssetLibraryView::categoryImageName(SymbolCategory category)
{
    switch (category) {
    case SymbolCategory::audio:
        return QStringLiteral("waveform");
    case SymbolCategory::backline:
        return QStringLiteral("amplifier");
    case SymbolCategory::instruments:
        return QStringLiteral("guitars");
    case SymbolCategory::people:
        return QStringLiteral("person.2");
    case SymbolCategory::staging:
        return QStringLiteral("square.3.layers.3d");
    case SymbolCategory::utility:
        return QStringLiteral("wrench.and.screwdriver");
    }
    return {};
}

// Serves both typing and calls from code. `m_search` is stored before the field is changed:
// setting the field's text signals `textChanged`, which calls back in here with the same text, and
// the first test ends that inner call. The list is thus rebuilt once per change.
void AssetLibraryView::setSearch(const QString& search)
{
    if (search == m_search) return;
    m_search = search;
    if (m_searchField->text() != search) m_searchField->setText(search);
    rebuild();
}

void AssetLibraryView::setCanSaveSelection(bool canSave)
{
    if (canSave == m_canSaveSelection) return;
    // Kept as well as applied, since `rebuild` makes the row anew and reads its state from here.
    m_canSaveSelection = canSave;
    // Only the row's state changes: the other rows stay where they are.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = m_list->topLevelItem(i);
            row->data(0, kindRole).toInt() == saveSelectionRow)
            row->setFlags(canSave ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
}

void AssetLibraryView::setLayersPanel(QWidget* panel)
{
    // Passing the panel that is already shown must not delete it. A different one replaces and
    // deletes the old, so the view owns what it is given; null just removes the panel.
    if (panel == m_layersPanel) return;
    delete m_layersPanel;
    m_layersPanel = panel;
    if (panel) m_layout->addWidget(panel);
}

QTreeWidgetItem* AssetLibraryView::addSection(const QString& title)
{
    auto* item = new QTreeWidgetItem(m_list, {title});
    item->setData(0, kindRole, sectionRow);
    // Enabled but not selectable, so a heading looks normal without taking the selection;
    // `activate` does nothing for its kind.
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = m_list->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    item->setFont(0, font);
    item->setForeground(0, AppTheme::accent());
    // Spanning takes effect only on an item that is already in a tree, which the constructor above
    // has seen to.
    item->setFirstColumnSpanned(true);
    return item;
}

// Without a parent the row goes to the top level, as for favourites, recent symbols and search
// results; with one it goes inside a category. The same symbol can therefore have several rows
// that share an id.
QTreeWidgetItem* AssetLibraryView::addSymbol(QTreeWidgetItem* parent, const SymbolDescriptor& descriptor)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_list);
    item->setText(0, descriptor.name);
    item->setIcon(0, SymbolLibraryIcon::icon(descriptor, iconSide));
    item->setData(0, kindRole, symbolRow);
    item->setData(0, identifierRole, descriptor.id);
    item->setToolTip(0, QStringLiteral("Click to add or drag ") + descriptor.name +
                            QStringLiteral(" onto the stage."));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    // Comes last because it reads the kind, id and name set above.
    updateStar(item);
    return item;
}

// Chooses the second column's icon: a filled star for a favourite, an outline for another symbol
// under the pointer, and none otherwise. Tooltip and accessible text name the action a click would
// perform, so they change with the favourite state.
void AssetLibraryView::updateStar(QTreeWidgetItem* item)
{
    if (item->data(0, kindRole).toInt() != symbolRow) return;
    const QString id = item->data(0, identifierRole).toString();
    const QString name = item->text(0);
    // Both icons are drawn on first use and shared by the rows from then on.
    static const QIcon filled = starIcon(true, AppTheme::accent());
    static const QIcon outline = starIcon(false, QColor(128, 128, 128));
    const bool favorite = isFavorite(m_library, id);
    item->setIcon(1, favorite ? filled : (item == m_hovered ? outline : QIcon()));
    item->setToolTip(1,
                     favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    item->setData(1, Qt::AccessibleTextRole,
                  favorite ? QStringLiteral("Remove ") + name + QStringLiteral(" from Favorites")
                           : QStringLiteral("Add ") + name + QStringLiteral(" to Favorites"));
}

void AssetLibraryView::setHovered(QTreeWidgetItem* item)
{
    if (item == m_hovered) return;
    QTreeWidgetItem* previous = m_hovered;
    // Set before the two rows are redrawn, since both compare themselves with it: the old row then
    // loses its outline or trash icon and the new one gains it.
    m_hovered = item;
    const auto show = [this](QTreeWidgetItem* row) {
        if (!row) return;
        if (row->data(0, kindRole).toInt() == symbolRow) updateStar(row);
        if (row->data(0, kindRole).toInt() == setRow)
            row->setIcon(1, row == m_hovered ? style()->standardIcon(QStyle::SP_TrashIcon) : QIcon());
    };
    show(previous);
    show(item);
}

// Makes the rows again from the library, the catalogue and the search text. It first records what
// it is about to show, for `libraryChanged` to compare with later. The personal section appears
// with or without a search; favourites, recent symbols and categories give way to a flat result
// list while searching.
void AssetLibraryView::rebuild()
{
    // This rebuild already shows what a delayed one would, so the waiting one is dropped.
    m_deferredRebuild.stop();
    m_rebuilding = true;
    // Clearing the list deletes its items, and a hovered row kept past that point would be a
    // dangling pointer.
    m_hovered = nullptr;
    m_shownRecent = m_library.recent();
    m_shownFavorites = m_library.favorites();
    m_shownSets.clear();
    for (const SavedSymbolSet& set : m_library.sets())
        m_shownSets.append(set.id);
    m_list->clear();
    const QList<SymbolDescriptor> filtered = filteredDescriptors(m_search);
    const bool searching = !m_search.isEmpty();
    if (auto* subtitle = m_header->subtitleLabel())
        subtitle->setFullText(QString::number(filtered.size()) + QStringLiteral(" production symbols"));

    addSection(QStringLiteral("PERSONAL LIBRARY"));
    auto* save = new QTreeWidgetItem(m_list, {QStringLiteral("Save Selection as Set\u2026")});
    save->setFirstColumnSpanned(true); // it has no star: the whole row is its own
    save->setData(0, kindRole, saveSelectionRow);
    save->setIcon(0, style()->standardIcon(QStyle::SP_DialogSaveButton));
    save->setFlags(m_canSaveSelection ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    for (const SavedSymbolSet& set : m_library.sets()) {
        // Saved sets are searched by name alone, ignoring case.
        if (searching && !set.name.contains(m_search, Qt::CaseInsensitive)) continue;
        auto* row = new QTreeWidgetItem(m_list, {set.name});
        row->setData(0, kindRole, setRow);
        // `toString` writes the id with braces, and the QUuid constructor reads that form back in
        // `activate` and the delete paths.
        row->setData(0, identifierRole, set.id.toString());
        row->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogContentsView));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        row->setToolTip(0, QStringLiteral("Add ") + set.name + QStringLiteral(": ") +
                               QString::number(set.project.items.size()) +
                               QStringLiteral(" symbols and their production data"));
        row->setToolTip(1, QStringLiteral("Delete this set"));
        row->setData(1, Qt::AccessibleTextRole,
                     QStringLiteral("Delete ") + set.name + QStringLiteral(" set"));
    }

    const QList<SymbolDescriptor>& catalog = SymbolCatalog::builtIn();
    if (!searching) {
        if (!m_library.favorites().isEmpty()) {
            addSection(QStringLiteral("FAVORITES"));
            // Walking the catalogue puts favourites in catalogue order, whatever order the library
            // keeps them in, and passes over ids the catalogue does not know.
            for (const SymbolDescriptor& descriptor : catalog)
                if (isFavorite(m_library, descriptor.id)) addSymbol(nullptr, descriptor);
        }
        if (!m_library.recent().isEmpty()) {
            addSection(QStringLiteral("RECENT SYMBOLS"));
            // Recent symbols keep the library's order instead; an id without a descriptor is
            // skipped.
            for (const QString& id : m_library.recent())
                if (const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(id))
                    addSymbol(nullptr, *descriptor);
        }
        for (SymbolCategory category : allCases<SymbolCategory>()) {
            // The pointers lead into `filtered`, which is const and outlives this loop, so nothing
            // can move the descriptors while they are used.
            QList<const SymbolDescriptor*> assets;
            for (const SymbolDescriptor& descriptor : filtered)
                if (descriptor.category == category) assets.append(&descriptor);
            auto* disclosure =
                new QTreeWidgetItem(m_list, {rawValue(category), QString::number(assets.size())});
            disclosure->setData(0, kindRole, categoryRow);
            // The enumeration's number is stored, and the expansion handler casts it back.
            disclosure->setData(0, identifierRole, static_cast<int>(category));
            disclosure->setFlags(Qt::ItemIsEnabled);
            // Shows the arrow even for a category with no symbols, whose count reads 0.
            disclosure->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            disclosure->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            disclosure->setForeground(1, palette().color(QPalette::PlaceholderText));
            QFont font = m_list->font();
            font.setWeight(QFont::Medium);
            disclosure->setFont(0, font);
            disclosure->setToolTip(0, categoryImageName(category));
            for (const SymbolDescriptor* descriptor : assets)
                addSymbol(disclosure, *descriptor);
            // Reopens what the user had open, since the items are new and start out collapsed.
            disclosure->setExpanded(m_expandedCategories.contains(category));
        }
    } else if (!filtered.isEmpty()) {
        addSection(QStringLiteral("SEARCH RESULTS"));
        for (const SymbolDescriptor& descriptor : filtered)
            addSymbol(nullptr, descriptor);
    }
    // The message appears when no symbol matches, even if a saved set does, so the list stays
    // visible beside it.
    const bool showEmpty = searching && filtered.isEmpty();
    m_emptyState->setVisible(showEmpty);
    // With the message shown the list may not grow beyond its size hint, which leaves the
    // remaining height to the message.
    m_list->setSizePolicy(QSizePolicy::Preferred, showEmpty ? QSizePolicy::Maximum : QSizePolicy::Expanding);
    m_rebuilding = false;
}

// Runs a row's action from its kind and identifier. As it is called through the event queue, the
// symbol or set is looked up afresh; if it is gone by then, or no callback is assigned, nothing
// happens.
void AssetLibraryView::activate(int kind, const QString& id)
{
    switch (kind) {
    case symbolRow:
        if (const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(id);
            descriptor && onAdd)
            onAdd(*descriptor);
        break;
    case setRow:
        if (const SavedSymbolSet* set = m_library.set(QUuid(id)); set && onAddSet) onAddSet(*set);
        break;
    case saveSelectionRow:
        // Checked again here because the selection may have been emptied between the click and
        // this call.
        if (m_canSaveSelection && onSaveSelection) onSaveSelection();
        break;
    default:
        break;
    }
}

void AssetLibraryView::clicked(QTreeWidgetItem* item, int column)
{
    if (!item) return;
    // Read before acting, because the star and the trash button can lead to a rebuild that deletes
    // `item`.
    const QString id = item->data(0, identifierRole).toString();
    const int kind = item->data(0, kindRole).toInt();
    // A click in either column toggles a category. This comes before the double-click test, so a
    // double click opens and closes it again.
    if (kind == categoryRow) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    if (column != 1) {
        // The second click of a double click adds nothing more. The row's
        // action runs once the list has finished with the click: adding a
        // symbol rebuilds the list (the recent symbols change).
        if (m_list->isFinishingDoubleClick()) return;
        QMetaObject::invokeMethod(
            this, [this, kind, id] { activate(kind, id); }, Qt::QueuedConnection);
        return;
    }
    // The star and the trash button at the row's end.
    if (kind == symbolRow)
        m_library.toggleFavorite(id);
    else if (kind == setRow)
        confirmDeleteSet(QUuid(id));
}

// `position` is relative to the viewport, which is why both the row lookup and the mapping to the
// screen use it. The menu opens without waiting, so its actions hold the id and not the row, which
// may be gone when one is chosen.
void AssetLibraryView::showRowMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_list->itemAt(position);
    if (!item) return;
    const QString id = item->data(0, identifierRole).toString();
    const int kind = item->data(0, kindRole).toInt();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (kind == symbolRow) {
        menu->addAction(isFavorite(m_library, id) ? QStringLiteral("Remove from Favorites")
                                                  : QStringLiteral("Add to Favorites"),
                        this, [this, id] { m_library.toggleFavorite(id); });
    } else if (kind == setRow) {
        menu->addAction(QStringLiteral("Move Set to Trash"), this,
                        [this, id] { confirmDeleteSet(QUuid(id)); });
    } else {
        // A menu that is not shown is not closed either, so its delete-on-close attribute would
        // not free it.
        delete menu;
        return;
    }
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

// Asks first, then deletes the set; true means it was deleted. The message box runs its own event
// loop, in which the library may change, so `set` is read before it and the id alone is used
// afterwards.
bool AssetLibraryView::confirmDeleteSet(const QUuid& setID)
{
    const SavedSymbolSet* set = m_library.set(setID);
    if (!set) return false;
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("deleteSetConfirmation"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Delete \u201C") + set->name + QStringLiteral("\u201D?"));
    box.setText(box.windowTitle());
    box.setInformativeText(QStringLiteral(
        "The saved set moves to the Trash. Projects that already use its symbols are not changed."));
    QPushButton* trash = box.addButton(QStringLiteral("Move Set to Trash"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    // Anything but the trash button counts as a refusal, including closing the box with Escape.
    if (box.clickedButton() != trash) return false;
    try {
        m_library.deleteSet(setID);
    } catch (const std::exception& error) {
        // The failure is stored in the library, whose `errorChanged` signal brings it to the user
        // through the handler in `makeSymbolLibrary`.
        m_library.setError(failureMessage(error));
        return false;
    }
    return true;
}

// Lists the first column's texts from top to bottom, with an open category's symbols indented by
// two spaces. Symbols in a closed category are left out, while rows merely scrolled out of sight
// are included. Two levels suffice, as `rebuild` nests no deeper.
QStringList AssetLibraryView::visibleRowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        texts.append(item->text(0));
        if (item->isExpanded())
            for (int j = 0; j < item->childCount(); ++j)
                texts.append(QStringLiteral("  ") + item->child(j)->text(0));
    }
    return texts;
}

namespace {

// Asks for a set name; "Save Set" stays disabled while the trimmed name is empty.
std::optional<QString> askSetName(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("saveSetDialog"));
    dialog.setWindowTitle(QStringLiteral("Save Selection as Set"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Set name")));
    auto* field = new QLineEdit;
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton(QStringLiteral("Save Set"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // An empty field sends no `textChanged` at the start, so the button has to be disabled by
    // hand.
    save->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, save,
                     [save](const QString& text) { save->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancelling and a blank name both give no value; otherwise "  Drums " comes back as "Drums".
    if (dialog.exec() != QDialog::Accepted || field->text().trimmed().isEmpty()) return std::nullopt;
    return field->text().trimmed();
}

} // namespace

// Creates the view without a parent, so the caller has to place it and take ownership. The
// callbacks hold the session, navigation and library by reference, and the session keeps a lookup
// that refers to the library.
AssetLibraryView* makeSymbolLibrary(EditorSession& session, EditorNavigation& navigation,
                                    PersonalSymbolLibrary& library)
{
    auto* view = new AssetLibraryView(library);
    // After adding, the keys act on the new selection: the canvas takes the
    // focus, also from the second click of a double click.
    const auto focusCanvas = [&navigation] { navigation.focusCanvas(); };
    view->onAdd = [&session, focusCanvas](const SymbolDescriptor& descriptor) {
        session.addSymbol(descriptor);
        focusCanvas();
    };
    // `clicked` ignores the second click of a double click, so the add callbacks do not run for
    // it, although its press may have given the list the focus again. This hands the focus back to
    // the canvas.
    QObject::connect(view->list(), &QTreeWidget::itemDoubleClicked, view,
                     [focusCanvas](QTreeWidgetItem* item) {
                         const int kind = item->data(0, AssetLibraryView::kindRole).toInt();
                         if (kind == AssetLibraryView::symbolRow || kind == AssetLibraryView::setRow)
                             focusCanvas();
                     });
    // The position is worked out when the import starts, not when the view is made.
    view->onImport = [&session, &navigation] {
        CustomSymbolImport::run(session, session.newSymbolPosition(), navigation.dialogParent());
    };
    view->onAddSet = [&session, focusCanvas](const SavedSymbolSet& set) {
        session.addSavedSet(set, session.snappedVisibleStageCenter());
        focusCanvas();
    };
    view->onSaveSelection = [&session, &library, view] {
        // The name is asked for first; the project, assets and selection are read once the dialog
        // has closed. Making or saving the set may throw, and the failure is then reported through
        // the session.
        const std::optional<QString> name = askSetName(view);
        if (!name) return;
        try {
            library.save(SavedSymbolSet::make(*name, session.project(), session.embeddedAssets(),
                                              session.selection()));
        } catch (const std::exception& error) {
            session.reportFailure(failureMessage(error));
        }
    };
    // The caller gets a copy of the set, or no value for an unknown id, and so holds no pointer
    // into the library.
    session.setSavedSetLookup([&library](const QUuid& setID) -> std::optional<SavedSymbolSet> {
        const SavedSymbolSet* set = library.set(setID);
        if (!set) return std::nullopt;
        return *set;
    });
    // The signal below tells of later changes only, so the state at the start is set here.
    view->setCanSaveSelection(!session.selection().isEmpty());
    QObject::connect(&session, &EditorSession::selectionChanged, view,
                     [view, &session] { view->setCanSaveSelection(!session.selection().isEmpty()); });
    // This closes the circle: a symbol used in the session becomes a recent one in the library,
    // whose change then reaches `libraryChanged`.
    QObject::connect(&session, &EditorSession::symbolUsed, &library, &PersonalSymbolLibrary::recordRecent);
    const auto showError = [&session, &library] {
        if (const std::optional<QString> error = library.error()) {
            // `error` is a copy and survives the clearing. Clearing comes before reporting, so if
            // it signals `errorChanged` again, the inner call finds no error and the message is
            // shown once.
            library.setError(std::nullopt);
            session.reportFailure(*error);
        }
    };
    QObject::connect(&library, &PersonalSymbolLibrary::errorChanged, view, showError);
    // Picks up an error the library already held before the connection was made.
    showError();
    return view;
}

} // namespace tarvelo
