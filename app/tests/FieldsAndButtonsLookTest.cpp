// What a person reads in filled fields and buttons: a long text shows its
// start, and a disabled button looks disabled.
#include "ProgramTestSupport.h"

#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "panels/inspector/InspectorView.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/NewRivoraView.h"
#include "shell/TarveloApp.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace tarvelo;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// The field as drawn, next to the same field scrolled to the end of its
// text: a field that shows its start draws its first characters where the
// scrolled one draws later ones.
struct FieldPictures {
    QImage shown;
    QImage scrolledToEnd;
};

FieldPictures pictures(QLineEdit& field)
{
    FieldPictures result;
    result.shown = field.grab().toImage();
    const int cursor = field.cursorPosition();
    field.setCursorPosition(int(field.text().size()));
    result.scrolledToEnd = field.grab().toImage();
    field.setCursorPosition(cursor);
    return result;
}

TEST(FieldsAndButtons, LongInspectorFieldsShowTheirStart)
{
    TemporarySettings settings;
    TarveloApp app(settings.makeAnswered());
    rivora::RivoraProject project = rivora::RivoraProject::example();
    project.metadata.title = QStringLiteral("Paradiso Amsterdam, Main Hall, Late Show");
    project.metadata.contactEmail = QStringLiteral("production@example.com");
    DocumentWindow* window = app.documents().newDocument(project);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    window->resize(1400, 900); // wide enough for the inspector column
    QCoreApplication::processEvents();
    auto* inspector = window->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);

    int checked = 0;
    for (QLineEdit* field : inspector->findChildren<QLineEdit*>()) {
        if (!field->isVisible()) continue;
        if (field->fontMetrics().horizontalAdvance(field->text()) <= field->contentsRect().width() - 8)
            continue;
        ++checked;
        EXPECT_EQ(field->cursorPosition(), 0) << field->text().toStdString();
        const FieldPictures seen = pictures(*field);
        EXPECT_NE(seen.shown, seen.scrolledToEnd) << field->text().toStdString();
    }
    EXPECT_GE(checked, 2); // the title and the e-mail address
    saveScreenshot(*inspector, QStringLiteral("fields-inspector-long-texts"));
    window->undoStack().setClean();
}

TEST(FieldsAndButtons, TheDisabledCreateButtonLooksDisabled)
{
    NewRivoraView sheet(true, rivora::PaperSize::a4);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, 60000));
    auto* create = sheet.findChild<QPushButton*>(QStringLiteral("createButton"));
    auto* width = sheet.findChild<QLineEdit*>(QStringLiteral("widthField"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(width, nullptr);
    ASSERT_TRUE(create->isEnabled());
    const QImage enabled = create->grab().toImage();
    saveScreenshot(sheet, QStringLiteral("fields-new-project-create-enabled"));

    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("0.5"));
    ASSERT_FALSE(create->isEnabled());
    const QImage disabled = create->grab().toImage();
    saveScreenshot(sheet, QStringLiteral("fields-new-project-create-disabled"));
    EXPECT_NE(enabled, disabled);

    // The faded button is lighter, across its face, than the tinted one.
    const auto meanLightness = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += QColor(image.pixel(x, y)).lightness();
        return double(sum) / double(image.width() * image.height());
    };
    EXPECT_GT(meanLightness(disabled), meanLightness(enabled) + 10);
    // Return does not create while it is disabled.
    bool created = false;
    QObject::connect(&sheet, &NewRivoraView::created, [&] { created = true; });
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_FALSE(created);
}

TEST(FieldsAndButtons, TheToolbarsExportMenuUsesItsOwnWording)
{
    TemporarySettings settings;
    TarveloApp app(settings.makeAnswered());
    DocumentWindow* window = app.documents().newDocument(rivora::RivoraProject::example());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    ASSERT_NE(editor, nullptr);
    QToolButton* button = editor->toolbar()->exportButton();
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    // The menu runs its own loop while it is open: it is read from a timer.
    QStringList titles;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (!menu->isVisible()) return;
        reader.stop();
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) titles.append(action->text());
        saveScreenshot(*menu, QStringLiteral("fields-toolbar-export-menu"));
        menu->close();
    });
    reader.start();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !titles.isEmpty(); }, 60000));
    EXPECT_EQ(titles, (QStringList{"Stage Plot Only PDF…", "Stage Plot + Input List PDF…",
                                   "Stage Plot + All Production Data PDF…", "PNG Image", "JPEG Image",
                                   "Input List CSV…", "Monitor Mixes CSV…", "Print…"}));
    window->undoStack().setClean();
}

} // namespace
