// Adding symbols as a person does it in the running program: a click in the
// library, the picker, a drop on the canvas. Each shows the symbols' own
// drawings, and afterwards the keys act on the canvas.
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/SymbolPickerPopover.h"
#include "panels/AssetLibraryView.h"
#include "panels/inspector/InspectorView.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolButton>
#include <QTreeWidget>

using namespace tarvelo;
using rivora::SymbolDescriptor;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// How many colours an image shows: a blank tile has one or two.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return int(colours.size());
}

QImage libraryIcon(const SymbolDescriptor& descriptor, int side, qreal ratio)
{
    return SymbolLibraryIcon::pixmap(descriptor, side, ratio).toImage();
}

struct AddingSymbols : ::testing::Test {
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = std::make_unique<TarveloApp>(settings.makeAnswered());
    QPointer<DocumentWindow> window;
    EditorRootView* editor = nullptr;
    AssetLibraryView* library = nullptr;

    void SetUp() override
    {
        window = app->documents().newDocument(TarveloApp::makeBlankProject(app->preferences()));
        ASSERT_NE(window, nullptr);
        window->resize(1400, 900);
        editor = qobject_cast<EditorRootView*>(window->editorView());
        library = window->findChild<AssetLibraryView*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(library, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        if (window) window->undoStack().setClean();
        app.reset();
    }

    const rivora::RivoraProject& project() const { return window->document().project(); }
    rivora::StageCanvasView& canvas() const { return programtest::canvasOf(editor).view(); }

    QTreeWidgetItem* row(const QString& text) const
    {
        const QList<QTreeWidgetItem*> found =
            library->list()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    QPoint rowPoint(QTreeWidgetItem* item, int column = 0) const
    {
        library->list()->scrollToItem(item);
        QRect rect = library->list()->visualItemRect(item);
        if (column == 1)
            rect = rect.intersected(QRect(library->list()->header()->sectionPosition(1), rect.y(),
                                          library->list()->header()->sectionSize(1), rect.height()));
        return rect.center();
    }
    void clickRow(QTreeWidgetItem* item, int column = 0)
    {
        QTest::mouseClick(library->list()->viewport(), Qt::LeftButton, {}, rowPoint(item, column));
        // The row's action follows once the list has handled the click; a
        // new recent symbol shows once the double-click time has passed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !library->holdsBackChanges(); }, 60000));
    }
    // Opens a category the way a person does: one click on its row.
    QTreeWidgetItem* openCategory(const QString& name)
    {
        QTreeWidgetItem* category = row(name);
        EXPECT_NE(category, nullptr) << name.toStdString();
        if (!category) return nullptr;
        if (!category->isExpanded()) clickRow(category);
        EXPECT_TRUE(category->isExpanded());
        return category;
    }
    // A symbol row of a category, looked up afresh: the list is rebuilt
    // whenever the recent symbols or the favourites change.
    QTreeWidgetItem* symbolRow(const QString& category, int index)
    {
        QTreeWidgetItem* opened = openCategory(category);
        return opened && index < opened->childCount() ? opened->child(index) : nullptr;
    }
    void pressOnFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
};

TEST_F(AddingSymbols, OneClickOnALibraryRowAddsItAndTheKeysGoToTheCanvas)
{
    QTreeWidgetItem* first = symbolRow(QStringLiteral("Audio"), 0);
    ASSERT_NE(first, nullptr);
    const QString firstID = first->data(0, AssetLibraryView::identifierRole).toString();

    clickRow(first);
    ASSERT_EQ(project().items.size(), 1);
    EXPECT_EQ(project().items[0].assetID, firstID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().hasFocus(); }, 60000));
    const double x = project().items[0].position.x;
    pressOnFocus(Qt::Key_Right);
    EXPECT_EQ(project().items[0].position.x, x + 100);
    pressOnFocus(Qt::Key_Delete);
    EXPECT_TRUE(project().items.isEmpty());

    // A double click is one symbol, and the keys still go to the canvas.
    QTreeWidgetItem* second = symbolRow(QStringLiteral("Audio"), 1);
    ASSERT_NE(second, nullptr);
    // Through the window, as the desktop delivers a double click.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                       library->list()->viewport()->mapTo(window, rowPoint(second)));
    QCoreApplication::processEvents();
    EXPECT_EQ(project().items.size(), 1)
        << window->undoStack().undoText().toStdString() << " " << window->undoStack().count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().hasFocus(); }, 60000));
    pressOnFocus(Qt::Key_Down);
    ASSERT_EQ(project().items.size(), 1);
    EXPECT_EQ(project().items[0].position.y, 100);
    saveScreenshot(*window, QStringLiteral("adding-symbols-library-click"));
}

TEST_F(AddingSymbols, ADoubleClickWhileTheRecentSymbolsGrowAddsTheRowUnderThePointerOnce)
{
    QTreeWidgetItem* wedge = nullptr;
    QTreeWidgetItem* audio = openCategory(QStringLiteral("Audio"));
    ASSERT_NE(audio, nullptr);
    for (int i = 0; i < audio->childCount(); ++i)
        if (audio->child(i)->text(0) == QLatin1String("Floor Wedge")) wedge = audio->child(i);
    ASSERT_NE(wedge, nullptr);
    const QString wedgeID = wedge->data(0, AssetLibraryView::identifierRole).toString();
    const QPoint point = rowPoint(wedge);
    QWidget* rows = library->list()->viewport();
    const QStringList before = library->visibleRowTexts();
    ASSERT_FALSE(before.contains(QStringLiteral("RECENT SYMBOLS")));
    // Adding a symbol can take longer than the usual double-click time on a
    // loaded machine, so the time is long enough here that only leaving the
    // list shows the change.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int usualInterval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(120'000);
    const auto restoreInterval = qScopeGuard([&] { hints->setMouseDoubleClickInterval(usualInterval); });

    // The two clicks of a double click as the list receives them, with the
    // event loop turning in between: the first adds the symbol, which
    // becomes a recent symbol; the second arrives at the same place.
    QTest::mouseMove(window->windowHandle(), rows->mapTo(window, point));
    QTest::mouseClick(rows, Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    ASSERT_EQ(project().items.size(), 1);
    // The row under the pointer is still the wedge.
    EXPECT_EQ(library->visibleRowTexts(), before);
    ASSERT_NE(library->list()->itemAt(point), nullptr);
    EXPECT_EQ(library->list()->itemAt(point)->text(0), QStringLiteral("Floor Wedge"));
    QTest::mouseDClick(rows, Qt::LeftButton, {}, point);
    QTest::mouseRelease(rows, Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    ASSERT_EQ(project().items.size(), 1) << window->undoStack().undoText().toStdString();
    EXPECT_EQ(project().items[0].assetID, wedgeID);

    // Once the pointer has left the list the recent symbols show it.
    QTest::mouseMove(window->windowHandle(), canvas().mapTo(window, canvas().rect().center()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return library->visibleRowTexts().contains(QStringLiteral("RECENT SYMBOLS")); }, 60000));
    const QStringList after = library->visibleRowTexts();
    EXPECT_EQ(after.indexOf(QStringLiteral("Floor Wedge")),
              after.indexOf(QStringLiteral("RECENT SYMBOLS")) + 1);
    saveScreenshot(*library, QStringLiteral("adding-symbols-library-double-click"));

    // Even when the rows did move between the clicks (here the list
    // scrolls by a row), the second click of a double click adds nothing.
    QTreeWidgetItem* again = audio = openCategory(QStringLiteral("Audio"));
    ASSERT_NE(again, nullptr);
    again = again->child(again->childCount() / 2);
    const QPoint moved = rowPoint(again);
    QTest::mouseClick(rows, Qt::LeftButton, {}, moved);
    QCoreApplication::processEvents();
    ASSERT_EQ(project().items.size(), 2);
    QScrollBar* scroll = library->list()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    const QTreeWidgetItem* under = library->list()->itemAt(moved);
    scroll->setValue(scroll->value() < scroll->maximum() ? scroll->value() + 1 : scroll->value() - 1);
    ASSERT_NE(library->list()->itemAt(moved), under);
    QTest::mouseDClick(rows, Qt::LeftButton, {}, moved);
    QTest::mouseRelease(rows, Qt::LeftButton, {}, moved);
    QCoreApplication::processEvents();
    EXPECT_EQ(project().items.size(), 2);
}

TEST_F(AddingSymbols, OneClickOnSaveSelectionAsSetAsksForTheSetsName)
{
    QTreeWidgetItem* save = row(QStringLiteral("Save Selection as Set\u2026"));
    ASSERT_NE(save, nullptr);
    // Without a selection the row does nothing.
    bool asked = false;
    clickRow(save);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    clickRow(symbolRow(QStringLiteral("People"), 0));
    ASSERT_EQ(project().items.size(), 1);
    save = row(QStringLiteral("Save Selection as Set\u2026"));
    onNextModal([&](QWidget* modal) {
        asked = modal->objectName() == QLatin1String("saveSetDialog");
        saveScreenshot(*modal, QStringLiteral("adding-symbols-save-set-dialog"));
        modal->close();
    });
    clickRow(save);
    EXPECT_TRUE(asked);
}

TEST_F(AddingSymbols, ThePickerShowsTheLibraryDrawingsAndItsChoiceTakesTheKeys)
{
    // One symbol added, one made a favourite with its star.
    clickRow(symbolRow(QStringLiteral("Audio"), 0));
    ASSERT_EQ(project().items.size(), 1);
    QTreeWidgetItem* star = symbolRow(QStringLiteral("Audio"), 2);
    ASSERT_NE(star, nullptr);
    const QString favoriteID = star->data(0, AssetLibraryView::identifierRole).toString();
    clickRow(star, 1);

    EditorToolbar* toolbar = editor->toolbar();
    QTest::mouseClick(toolbar->addSymbolButton(), Qt::LeftButton);
    SymbolPickerPopover& picker = toolbar->symbolPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.isVisible(); }, 60000));
    QStringList titles;
    for (const SymbolPickerModel::Section& section : picker.sections())
        titles.append(section.title);
    EXPECT_EQ(titles, (QStringList{"Favorites", "Recent", "All Symbols"}));
    ASSERT_FALSE(picker.sections().isEmpty());
    EXPECT_EQ(picker.sections()[0].symbols.constFirst().id, favoriteID);

    // Each row shows the library's drawing of its symbol at side 30.
    ASSERT_GE(picker.rows().size(), 5);
    for (int i = 0; i < 5; ++i) {
        SymbolPickerRow* pickerRow = picker.rows()[i];
        QLabel* icon = nullptr;
        for (QLabel* label : pickerRow->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) icon = label;
        ASSERT_NE(icon, nullptr);
        const QImage shown = icon->pixmap().toImage();
        EXPECT_EQ(shown, libraryIcon(pickerRow->descriptor(), 30, icon->pixmap().devicePixelRatio()))
            << pickerRow->descriptor().name.toStdString();
        EXPECT_GT(distinctColours(icon->grab().toImage()), 8) << pickerRow->descriptor().name.toStdString();
    }
    saveScreenshot(picker, QStringLiteral("adding-symbols-picker"));

    QTest::keyClicks(picker.searchField(), QStringLiteral("kick"));
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    ASSERT_EQ(project().items.size(), 2);
    EXPECT_FALSE(picker.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
        << " " << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "none");
    const double x = project().items[1].position.x;
    pressOnFocus(Qt::Key_Left);
    EXPECT_EQ(project().items[1].position.x, x - 100);
}

// The library's rows draw their pictures as they are first shown, at the
// pixel ratio of the screen they are on.
TEST_F(AddingSymbols, TheLibraryRowsShowTheLibraryDrawings)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    QTreeWidget* list = library->list();
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* symbol = symbolRow(QStringLiteral("Audio"), i);
        ASSERT_NE(symbol, nullptr);
        const std::optional<SymbolDescriptor> descriptor =
            rivora::SymbolCatalog::descriptor(symbol->data(0, AssetLibraryView::identifierRole).toString());
        ASSERT_TRUE(descriptor);
        const QSize side(AssetLibraryView::iconSide, AssetLibraryView::iconSide);
        for (const qreal ratio : {1.0, 2.0})
            EXPECT_EQ(symbol->icon(0).pixmap(side, ratio).toImage(),
                      libraryIcon(*descriptor, AssetLibraryView::iconSide, ratio))
                << descriptor->name.toStdString() << " at " << ratio;
        // What the row shows where its icon lies.
        list->scrollToItem(symbol);
        QCoreApplication::processEvents();
        const QRect row = list->visualItemRect(symbol);
        const QImage shown = list->viewport()->grab(row).toImage();
        EXPECT_GT(distinctColours(shown.copy(0, 0, std::min(shown.width(), AssetLibraryView::iconSide + 8),
                                             shown.height())),
                  8)
            << descriptor->name.toStdString();
    }
    saveScreenshot(*library, QStringLiteral("adding-symbols-library-rows"));
}

TEST_F(AddingSymbols, TheInspectorShowsTheSelectedSymbolsDrawing)
{
    QTreeWidgetItem* symbol = symbolRow(QStringLiteral("Backline"), 0);
    ASSERT_NE(symbol, nullptr);
    const std::optional<SymbolDescriptor> descriptor =
        rivora::SymbolCatalog::descriptor(symbol->data(0, AssetLibraryView::identifierRole).toString());
    ASSERT_TRUE(descriptor);
    clickRow(symbol);
    ASSERT_EQ(project().items.size(), 1);

    auto* inspector = window->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->findChild<QLabel*>(QStringLiteral("IdentityIcon")); },
                                60000));
    QLabel* icon = inspector->findChild<QLabel*>(QStringLiteral("IdentityIcon"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    const QPixmap shown = icon->pixmap();
    EXPECT_EQ(shown.toImage(),
              libraryIcon(*descriptor, InspectorView::identityIconSide, shown.devicePixelRatio()));
    EXPECT_EQ(icon->size(), QSize(InspectorView::identityIconSide, InspectorView::identityIconSide));
    EXPECT_GT(distinctColours(icon->grab().toImage()), 8);
    saveScreenshot(*inspector, QStringLiteral("adding-symbols-inspector"));
}

TEST_F(AddingSymbols, ADroppedSymbolTakesTheKeysToTheCanvas)
{
    // The keyboard is in the library's search field when the drag starts.
    QTest::mouseClick(library->searchField(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->searchField()->hasFocus(); }, 60000));

    const SymbolDescriptor& descriptor = rivora::SymbolCatalog::builtIn().first();
    QMimeData data;
    data.setText(AssetLibraryView::symbolDragText(descriptor.id));
    const QPointF point = canvas().viewport().screenPoint({0, 0});
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &move);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &drop);
    ASSERT_EQ(project().items.size(), 1);
    EXPECT_EQ(project().items[0].assetID, descriptor.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().hasFocus(); }, 60000));
    pressOnFocus(Qt::Key_Up);
    EXPECT_EQ(project().items[0].position.y, -100);
}

TEST_F(AddingSymbols, LongSymbolNamesFitTheLibraryColumn)
{
    QTreeWidgetItem* drums = row(QStringLiteral("Four-Piece Drum Kit"));
    if (!drums) drums = symbolRow(QStringLiteral("Instruments"), 0);
    openCategory(QStringLiteral("Instruments"));
    drums = row(QStringLiteral("Four-Piece Drum Kit"));
    ASSERT_NE(drums, nullptr);
    library->list()->scrollToItem(drums);
    QCoreApplication::processEvents();
    // The name's own room: the first column less the indentation and the icon.
    const QRect rect = library->list()->visualItemRect(drums);
    const int room = library->list()->columnWidth(0) - rect.left() - AssetLibraryView::iconSide - 12;
    EXPECT_LE(library->list()->fontMetrics().horizontalAdvance(drums->text(0)), room)
        << "room " << room << " in a sidebar " << library->width() << " wide";
    saveScreenshot(*library, QStringLiteral("adding-symbols-library-names"));
}

} // namespace
