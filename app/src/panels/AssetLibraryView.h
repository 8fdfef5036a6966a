#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>

#include <QElapsedTimer>
#include <QIcon>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tarvelo {

class EditorNavigation;
class EditorSession;
class PersonalSymbolLibrary;
class TarveloEmptyState;
class TarveloPaneHeader;
struct SavedSymbolSet;

// The drawn preview of a catalogue symbol on a square paper-coloured tile.
// Pictures are cached per symbol, side and pixel ratio.
namespace SymbolLibraryIcon {
void draw(QPainter& painter, const rivora::SymbolDescriptor& descriptor, const QRectF& tile);
QPixmap pixmap(const rivora::SymbolDescriptor& descriptor, int side, qreal devicePixelRatio = 1);
QIcon icon(const rivora::SymbolDescriptor& descriptor, int side);
} // namespace SymbolLibraryIcon

// The library list: rows drag as plain text for the stage canvas.
class SymbolLibraryList final : public QTreeWidget {
    Q_OBJECT
public:
    explicit SymbolLibraryList(QWidget* parent = nullptr);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

    // The click being reported ends a double click (its second click).
    bool isFinishingDoubleClick() const { return m_finishingDoubleClick; }

Q_SIGNALS:
    // Return or Enter on the current row.
    void returnPressed(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_finishingDoubleClick = false;
    bool m_handlingDoubleClick = false;
};

// The symbol library sidebar of a document window: a header with the number
// of symbols on show and an import button, a searchable list of the saved
// sets, favourites, recent symbols and the catalogue by category (or the
// search results), and the layers panel at the bottom. It changes nothing
// itself: adding, importing and saving go to the closures it is given,
// favourites and set deletion to the shared personal library.
class AssetLibraryView final : public QWidget {
    Q_OBJECT

public:
    // What a row of the list stands for (stored in the item's data).
    enum RowKind { sectionRow = 1, symbolRow, setRow, saveSelectionRow, categoryRow };
    static constexpr int kindRole = Qt::UserRole + 1;
    static constexpr int identifierRole = Qt::UserRole + 2;
    static constexpr int iconSide = 30;

    explicit AssetLibraryView(PersonalSymbolLibrary& library, QWidget* parent = nullptr);

    std::function<void(const rivora::SymbolDescriptor&)> onAdd;
    std::function<void()> onImport;
    std::function<void()> onSaveSelection;
    std::function<void(const SavedSymbolSet&)> onAddSet;

    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    void setCanSaveSelection(bool canSave);

    // The catalogue symbols the search selects, in catalogue order.
    static QList<rivora::SymbolDescriptor> filteredDescriptors(const QString& search);
    // The drag texts of a catalogue symbol and of a saved set.
    static QString symbolDragText(const QString& assetID);
    static QString setDragText(const QUuid& setID);
    static QString categoryImageName(rivora::SymbolCategory category);

    // Asks before moving the set's file to the Trash; answers whether it went.
    bool confirmDeleteSet(const QUuid& setID);

    SymbolLibraryList* list() const { return m_list; }
    QLineEdit* searchField() const { return m_searchField; }
    TarveloPaneHeader* header() const { return m_header; }
    TarveloEmptyState* emptyState() const { return m_emptyState; }
    QToolButton* importButton() const { return m_importButton; }
    // A change of the recent symbols waits to be shown (see libraryChanged).
    bool holdsBackChanges() const { return m_deferredRebuild.isActive(); }
    // The section titles and row texts on show, for checking the list.
    QStringList visibleRowTexts() const;

public Q_SLOTS:
    // Places the layers panel at the bottom; the view takes it over.
    void setLayersPanel(QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The personal library changed: the list follows at once, except that
    // new recent symbols wait while they would move the rows under the
    // pointer between the clicks of a double click.
    void libraryChanged();
    void activate(int kind, const QString& id);
    void clicked(QTreeWidgetItem* item, int column);
    void showRowMenu(const QPoint& position);
    void setHovered(QTreeWidgetItem* item);
    QTreeWidgetItem* addSection(const QString& title);
    QTreeWidgetItem* addSymbol(QTreeWidgetItem* parent, const rivora::SymbolDescriptor& descriptor);
    void updateStar(QTreeWidgetItem* item);

    PersonalSymbolLibrary& m_library;
    QString m_search;
    bool m_canSaveSelection = false;
    QSet<rivora::SymbolCategory> m_expandedCategories;
    bool m_rebuilding = false;
    QTreeWidgetItem* m_hovered = nullptr;
    // What the list shows of the personal library.
    QStringList m_shownRecent;
    QSet<QString> m_shownFavorites;
    QList<QUuid> m_shownSets;
    // The pointer is over the list's rows; when it last pressed there.
    bool m_pointerOnList = false;
    QElapsedTimer m_lastPress;
    QTimer m_deferredRebuild;

    TarveloPaneHeader* m_header;
    QToolButton* m_importButton;
    QLineEdit* m_searchField;
    SymbolLibraryList* m_list;
    TarveloEmptyState* m_emptyState;
    QVBoxLayout* m_layout;
    QWidget* m_layersPanel = nullptr;
};

// Builds the sidebar for an editor window and wires it to the window's
// editor and the shared library: adding, importing, saving the selection as
// a set, placing sets (also when dropped on the canvas), recent symbols and
// the library's failures in the window's alert.
AssetLibraryView* makeSymbolLibrary(EditorSession& session, EditorNavigation& navigation,
                                    PersonalSymbolLibrary& library);

} // namespace tarvelo
