// The edit keys and the Edit menu as a person uses them in a document window
// of the running program, and the rule that every shortcut is bound once.
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "editing/SymbolClipboard.h"
#include "editor/EditorRootView.h"
#include "panels/AssetLibraryView.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/SettingsView.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraGeometry.h>

#include <TarveloTestSupport/RenderFixtures.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>

using namespace tarvelo;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// Collects the warnings Qt prints while it lives, so that a test can show
// that a key reached no missing slot and no ambiguous shortcut.
class WarningRecorder {
public:
    WarningRecorder()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.append(message); });
    }
    ~WarningRecorder() { qInstallMessageHandler(m_previous); }
    QStringList matching(const QString& text) const { return s_messages.filter(text); }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

struct EditorKeys : ::testing::Test {
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = std::make_unique<TarveloApp>(settings.makeAnswered());
    QPointer<DocumentWindow> window;
    EditorRootView* editor = nullptr;

    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        window = app->documents().newDocument(rivora::RivoraProject::example());
        ASSERT_NE(window, nullptr);
        editor = qobject_cast<EditorRootView*>(window->editorView());
        ASSERT_NE(editor, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // A click on empty stage gives the canvas the keyboard, as it does for a person.
        QTest::mouseClick(&programtest::canvasOf(editor).view(), Qt::LeftButton, {}, emptyStagePoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return programtest::canvasOf(editor).view().hasFocus(); }, 60000));
    }

    void TearDown() override
    {
        if (window) window->undoStack().setClean();
        app.reset();
    }

    QPoint emptyStagePoint() const
    {
        // The stage's top-left corner area, where the example places nothing.
        const rivora::StageViewport viewport = programtest::canvasOf(editor).view().viewport();
        return viewport
            .screenPoint({-programtest::canvasOf(editor).view().project().stage.size.width / 2 + 150,
                          -programtest::canvasOf(editor).view().project().stage.size.height / 2 + 150})
            .toPoint();
    }

    // A key as the keyboard sends it: to the widget with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }

    // Opens the Edit menu from the menu bar and clicks one of its items.
    void chooseFromEditMenu(const QString& title)
    {
        QMenuBar* bar = window->menuBar();
        auto* menu = bar->findChild<QMenu*>(QStringLiteral("editMenu"));
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 60000));
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title) item = action;
        ASSERT_NE(item, nullptr) << title.toStdString();
        ASSERT_TRUE(item->isEnabled()) << title.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 60000));
    }

    // Opens the Edit menu from the menu bar and reads the titles of its first
    // two items, Undo and Redo, as the menu shows them; closes it again.
    QStringList undoRedoTitles(const QString& screenshot = {})
    {
        QMenuBar* bar = window->menuBar();
        auto* menu = bar->findChild<QMenu*>(QStringLiteral("editMenu"));
        if (!menu) return {};
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 60000)) return {};
        const QList<QAction*> items = menu->actions();
        const QStringList titles{items.value(0)->text(), items.value(1)->text()};
        if (!screenshot.isEmpty()) saveScreenshot(*menu, screenshot);
        QTest::keyClick(menu, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, 60000)) return {};
        // The first Escape leaves the menu bar with the keyboard, the second
        // gives it back to the canvas.
        if (bar->hasFocus()) QTest::keyClick(bar, Qt::Key_Escape);
        return titles;
    }

    const rivora::RivoraProject& project() const { return window->document().project(); }
    QSet<QUuid> selection() const { return programtest::sessionOf(editor).selection(); }
    QSet<QUuid> selectableIDs() const
    {
        QSet<QUuid> ids;
        for (const rivora::PlotItem& item : project().items)
            if (rivora::canEditItem(project(), item)) ids.insert(item.id);
        return ids;
    }
};

TEST_F(EditorKeys, SelectAllCopyPasteCutAndDuplicateFromTheKeyboard)
{
    WarningRecorder warnings;
    const qsizetype initial = project().items.size();
    ASSERT_GT(initial, 1);

    press(Qt::Key_A);
    EXPECT_EQ(selection(), selectableIDs());
    const qsizetype selected = selection().size();

    press(Qt::Key_C);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().size() > 0);
    press(Qt::Key_V);
    EXPECT_EQ(project().items.size(), initial + selected);
    EXPECT_TRUE(window->undoStack().undoText().startsWith(QStringLiteral("Paste")))
        << window->undoStack().undoText().toStdString();
    // The pasted copies are the new selection; Cut takes them away again.
    EXPECT_EQ(selection().size(), selected);
    press(Qt::Key_X);
    EXPECT_EQ(project().items.size(), initial);
    EXPECT_TRUE(window->undoStack().undoText().startsWith(QStringLiteral("Cut")))
        << window->undoStack().undoText().toStdString();

    press(Qt::Key_A);
    press(Qt::Key_D);
    EXPECT_EQ(project().items.size(), initial + selected);
    EXPECT_TRUE(window->undoStack().undoText().startsWith(QStringLiteral("Duplicate")))
        << window->undoStack().undoText().toStdString();
    // Delete removes the duplicates, Ctrl+Z brings them back.
    press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(project().items.size(), initial);
    press(Qt::Key_Z);
    EXPECT_EQ(project().items.size(), initial + selected);

    EXPECT_TRUE(warnings.matching(QStringLiteral("No such method")).isEmpty());
    EXPECT_TRUE(warnings.matching(QStringLiteral("Ambiguous shortcut")).isEmpty())
        << warnings.matching(QStringLiteral("Ambiguous shortcut")).join(u'\n').toStdString();
    saveScreenshot(*window, QStringLiteral("editor-keys-after-duplicate"));
}

// A whole dense plot copied with Ctrl+A and Ctrl+C from its window: the
// clipboard holds, byte for byte, the text Qt's JSON writer gives of the
// symbols and the rows linked to them, and Ctrl+V right after pastes the same
// symbols again.
TEST_F(EditorKeys, ADensePlotCopiedWholeIsTheTextQtWritesAndPastesBackTheSameSymbols)
{
    constexpr int count = 2000;
    rivora::RivoraProject dense = rivora::fixtures::denseProject(count);
    dense.items[7].label = QStringLiteral("Quote \" backslash \\ tab\t");
    dense.items[8].label = QStringLiteral("Bühne 舞台 🎸");
    dense.items[9].riserHeightMillimeters = 400.25;
    dense.items[10].style.tintHex = QStringLiteral("#FF0000");
    for (int i = 0; i < 40; ++i) {
        rivora::InputChannel row;
        row.id = QUuid::createUuid();
        row.channel = i + 1;
        row.source = QStringLiteral("Input %1").arg(i);
        row.plotItemID = dense.items[i * 50].id;
        dense.inputs.append(row);
    }
    dense.monitorMixes.append({QUuid::createUuid(),
                               1,
                               QStringLiteral("Wedge"),
                               QStringLiteral("Wedge"),
                               QStringLiteral("Aux 1"),
                               {},
                               dense.items[3].id});
    dense.equipmentRequirements.append({QUuid::createUuid(),
                                        QStringLiteral("Stands"),
                                        QStringLiteral("Boom"),
                                        2,
                                        QStringLiteral("Venue"),
                                        {},
                                        dense.items[4].id});
    QPointer<DocumentWindow> plot = app->documents().newDocument(dense);
    ASSERT_NE(plot, nullptr);
    auto* plotEditor = qobject_cast<EditorRootView*>(plot->editorView());
    ASSERT_NE(plotEditor, nullptr);
    plot->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(plot));
    // A click beside the stage gives the canvas the keyboard.
    rivora::StageCanvasView& canvas = programtest::canvasOf(plotEditor).view();
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(4, canvas.height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.hasFocus(); }, 60000));
    const rivora::RivoraProject copied = plot->document().project();

    press(Qt::Key_A);
    ASSERT_EQ(programtest::sessionOf(plotEditor).selection().size(), count);
    press(Qt::Key_C);
    const auto written = [](const auto& records) {
        return rivora::jsonText(rivora::encodeJson(records, rivora::JsonDateStyle::secondsSinceReferenceDate),
                                rivora::JsonStyle::compact);
    };
    const QByteArray expected = "{\"items\":" + written(copied.items) +
                                ",\"inputs\":" + written(copied.inputs) +
                                ",\"monitorMixes\":" + written(copied.monitorMixes) +
                                ",\"equipment\":" + written(copied.equipmentRequirements) +
                                ",\"assetManifest\":[],\"assets\":{},\"isCut\":false}";
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->formats(), QStringList{SymbolClipboard::pasteboardType()});
    EXPECT_TRUE(mime->data(SymbolClipboard::pasteboardType()) == expected);

    press(Qt::Key_V);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return plot->document().project().items.size() == 2 * count; }, 120000));
    EXPECT_EQ(plot->undoStack().undoText(), QStringLiteral("Paste Symbols"));
    const QList<rivora::PlotItem>& items = plot->document().project().items;
    for (int i = 0; i < count; ++i) {
        const rivora::PlotItem& original = items[i];
        const rivora::PlotItem& pasted = items[count + i];
        ASSERT_NE(pasted.id, original.id);
        EXPECT_EQ(pasted.kind, original.kind);
        EXPECT_EQ(pasted.assetID, original.assetID);
        EXPECT_EQ(pasted.size, original.size);
        EXPECT_EQ(pasted.rotationDegrees, original.rotationDegrees);
        EXPECT_EQ(pasted.label, original.label);
        EXPECT_EQ(pasted.riserHeightMillimeters, original.riserHeightMillimeters);
        EXPECT_EQ(pasted.style, original.style);
    }
    EXPECT_EQ(programtest::sessionOf(plotEditor).selection().size(), count);
    saveScreenshot(*plot, QStringLiteral("dense-plot-copied-and-pasted"));
    plot->undoStack().setClean();
}

// Thousands of symbols, each with a long label, pasted with Ctrl+V: one undo
// step, which Ctrl+Z and Ctrl+Shift+Z take back and bring again exactly, the
// symbols on the canvas; Delete then removes them all as one step.
TEST_F(EditorKeys, ThousandsOfPastedSymbolsAreOneStepThatUndoRedoAndDeleteTakeWhole)
{
    constexpr int count = 3000;
    const rivora::RivoraProject before = project();
    rivora::StageCanvasView& canvas = programtest::canvasOf(editor).view();
    const QImage empty = canvas.grab().toImage();
    {
        SymbolClipboard content;
        const QUuid layer = before.layers.first().id;
        for (int i = 0; i < count; ++i) {
            rivora::PlotItem item;
            item.id = QUuid::createUuid();
            item.assetID = QStringLiteral("tvl.audio.microphone.v1");
            item.position = {double(i % 60) * 150 - 4500, double(i / 60) * 120 - 3000};
            item.size = {400, 400};
            item.rotationDegrees = i % 360;
            item.layerID = layer;
            item.label = QStringLiteral("Ch %1 ").arg(i) + QString(2000, u'x');
            content.items.append(item);
        }
        content.write(QGuiApplication::clipboard());
    }
    const auto settled = [&](qsizetype items) {
        return QTest::qWaitFor(
            [&] {
                return !programtest::sessionOf(editor).isReadingPaste() && project().items.size() == items &&
                       canvas.project().items.size() == items;
            },
            120'000);
    };

    press(Qt::Key_V);
    ASSERT_TRUE(settled(before.items.size() + count));
    const rivora::RivoraProject pasted = project();
    EXPECT_EQ(window->undoStack().count(), 1);
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Paste Symbols"));
    EXPECT_EQ(selection().size(), count);
    // The copies keep their labels and sizes.
    for (qsizetype i = before.items.size(); i < pasted.items.size(); i += 499) {
        EXPECT_TRUE(pasted.items[i].label.endsWith(QString(2000, u'x')));
        EXPECT_EQ(pasted.items[i].size.width, 400);
    }
    // The canvas draws them: most of the stage's picture is new.
    const QImage shown = canvas.grab().toImage();
    ASSERT_EQ(shown.size(), empty.size());
    int changed = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            changed += shown.pixel(x, y) != empty.pixel(x, y);
    EXPECT_GT(changed, shown.width() * shown.height() / 16 / 10);
    saveScreenshot(*window, QStringLiteral("editor-keys-thousands-pasted"));

    press(Qt::Key_Z);
    ASSERT_TRUE(settled(before.items.size()));
    EXPECT_EQ(project().items, before.items);
    EXPECT_EQ(project().inputs, before.inputs);
    EXPECT_TRUE(selection().isEmpty());

    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(settled(pasted.items.size()));
    EXPECT_EQ(project().items, pasted.items);

    // Ctrl+A and Delete remove them with the rest, as one step.
    press(Qt::Key_A);
    const QSet<QUuid> all = selection();
    ASSERT_GE(all.size(), count);
    press(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(settled(pasted.items.size() - all.size()));
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Delete Symbols"));
    press(Qt::Key_Z);
    ASSERT_TRUE(settled(pasted.items.size()));
    EXPECT_EQ(project().items, pasted.items);
    saveScreenshot(*window, QStringLiteral("editor-keys-thousands-deleted-and-back"));
}

TEST_F(EditorKeys, TheEditMenuActsOnTheCanvasSelection)
{
    WarningRecorder warnings;
    const qsizetype initial = project().items.size();

    chooseFromEditMenu(QStringLiteral("Select All"));
    EXPECT_EQ(selection(), selectableIDs());
    const qsizetype selected = selection().size();
    chooseFromEditMenu(QStringLiteral("Copy"));
    chooseFromEditMenu(QStringLiteral("Paste"));
    EXPECT_EQ(project().items.size(), initial + selected);
    chooseFromEditMenu(QStringLiteral("Cut"));
    EXPECT_EQ(project().items.size(), initial);
    chooseFromEditMenu(QStringLiteral("Select All"));
    chooseFromEditMenu(QStringLiteral("Duplicate"));
    EXPECT_EQ(project().items.size(), initial + selected);
    EXPECT_TRUE(warnings.matching(QStringLiteral("No such method")).isEmpty());
}

TEST_F(EditorKeys, UndoAndRedoNameTheEditTheyTakeBackOrDoAgain)
{
    const auto titles = [](const char* undo, const char* redo) {
        return QStringList{QString::fromUtf8(undo), QString::fromUtf8(redo)};
    };
    // Nothing done yet: the plain items.
    EXPECT_EQ(undoRedoTitles(), titles("Undo", "Redo"));
    ASSERT_TRUE(programtest::canvasOf(editor).view().hasFocus());

    // A move with the arrow keys.
    press(Qt::Key_A);
    const QList<rivora::PlotItem> before = project().items;
    press(Qt::Key_Right, Qt::NoModifier);
    ASSERT_NE(project().items, before);
    EXPECT_EQ(undoRedoTitles(), titles("Undo Move Symbols", "Redo"));

    // A paste of the moved symbols.
    press(Qt::Key_C);
    press(Qt::Key_V);
    EXPECT_EQ(undoRedoTitles(), titles("Undo Paste Symbols", "Redo"));

    // Undo from the menu: the paste is there to redo, the move to undo.
    chooseFromEditMenu(QStringLiteral("Undo Paste Symbols"));
    EXPECT_EQ(undoRedoTitles(QStringLiteral("edit-menu-after-undoing-a-paste")),
              titles("Undo Move Symbols", "Redo Paste Symbols"));

    // Everything undone with the keys: Undo is plain again.
    press(Qt::Key_Z);
    EXPECT_EQ(project().items, before);
    EXPECT_EQ(undoRedoTitles(), titles("Undo", "Redo Move Symbols"));
    chooseFromEditMenu(QStringLiteral("Redo Move Symbols"));
    EXPECT_EQ(undoRedoTitles(), titles("Undo Move Symbols", "Redo Paste Symbols"));
}

TEST_F(EditorKeys, TheEditItemsFollowWhatTheyCanActOn)
{
    TarveloCommands* commands = app->commandsFor(*window);
    ASSERT_NE(commands, nullptr);
    QAction* copy = commands->action(QStringLiteral("copyAction"));
    QAction* cut = commands->action(QStringLiteral("cutAction"));
    QAction* paste = commands->action(QStringLiteral("pasteAction"));
    QAction* selectAll = commands->action(QStringLiteral("selectAllAction"));

    // Canvas in focus, nothing selected, nothing copied.
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_TRUE(selectAll->isEnabled());

    press(Qt::Key_A);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(cut->isEnabled());
    press(Qt::Key_C);
    EXPECT_TRUE(paste->isEnabled());

    // In a text field the items are the field's own, and its text is what they copy.
    auto* library = window->findChild<AssetLibraryView*>();
    ASSERT_NE(library, nullptr);
    QLineEdit* field = library->searchField();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 60000));
    QTest::keyClicks(field, QStringLiteral("Copied text"));
    press(Qt::Key_A);
    press(Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copied text"));
    EXPECT_TRUE(copy->isEnabled());
}

// Every key combination reaches at most one action of a window: a second
// binding would make Qt refuse both as ambiguous.
TEST(Shortcuts, NoShortcutIsBoundTwiceInAnyWindow)
{
    TemporarySettings settings;
    TarveloApp app(settings.makeAnswered());
    app.showWelcome();
    DocumentWindow* document = app.documents().newDocument(rivora::RivoraProject::example());
    ASSERT_NE(document, nullptr);
    app.showSettings();
    ASSERT_NE(app.settingsWindow(), nullptr);

    int windowsChecked = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        ++windowsChecked;
        QMap<QKeySequence, QStringList> bound;
        QSet<QAction*> actions;
        for (QAction* action : window->findChildren<QAction*>())
            actions.insert(action);
        for (QWidget* widget : window->findChildren<QWidget*>())
            for (QAction* action : widget->actions())
                actions.insert(action);
        for (QAction* action : window->actions())
            actions.insert(action);
        for (QAction* action : std::as_const(actions))
            for (const QKeySequence& key : action->shortcuts())
                bound[key].append(action->objectName().isEmpty() ? action->text() : action->objectName());
        for (QShortcut* shortcut : window->findChildren<QShortcut*>())
            for (const QKeySequence& key : shortcut->keys())
                bound[key].append(shortcut->objectName());
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1)
                << window->objectName().toStdString() << ": " << it.key().toString().toStdString()
                << " is bound to " << it.value().join(QStringLiteral(", ")).toStdString();
        if (window == document) {
            EXPECT_TRUE(bound.contains(QKeySequence(QStringLiteral("Ctrl+D"))));
            EXPECT_EQ(bound.value(QKeySequence(QStringLiteral("Ctrl+D"))), QStringList{"duplicateAction"});
            EXPECT_EQ(bound.value(QKeySequence(Qt::Key_Delete)), QStringList{"deleteAction"});
        }
    }
    EXPECT_GE(windowsChecked, 3); // welcome, document and settings
    document->undoStack().setClean();
}

} // namespace
