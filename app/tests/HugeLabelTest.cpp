// A symbol whose label is far longer than anyone writes, pasted into a
// document window of the running program: the canvas, the inspector, the
// exports and the 3D preview show it bounded, and the document keeps every
// character of it.
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "editing/SymbolClipboard.h"
#include "editor/EditorRootView.h"
#include "panels/inspector/InspectorView.h"
#include "preview3d/Stage3DLegendView.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewView.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/RivoraDocument.h>
#include <RivoraExport/RivoraExporter.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

using namespace rivora;
using namespace tarvelo;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// The label pasted in an optimised build: 147,000,000 characters, whose
// clipboard content (each line break written as two bytes, "\n") stays just
// within the clipboard's 150,000,000 bytes. Unoptimised and sanitizer builds,
// many times slower, paste a smaller one that is still past what a package's
// project may hold; the full size is measured by LargeInputsBench.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr qsizetype hugeLabelBytes = 147'000'000;
#else
constexpr qsizetype hugeLabelBytes = 12'000'000;
#endif

// Words and line breaks, as a label pasted from a long text would hold.
QString longLabel(qsizetype bytes)
{
    const QString pattern = QStringLiteral("Lead vocal, wireless, boom stand; spare on the riser\n");
    QString label;
    label.reserve(bytes);
    while (label.size() + pattern.size() <= bytes)
        label += pattern;
    label += QString(bytes - label.size(), u'x');
    return label;
}

struct HugeLabel : ::testing::Test {
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = std::make_unique<TarveloApp>(settings.makeAnswered());
    QPointer<DocumentWindow> window;
    EditorRootView* editor = nullptr;

    void SetUp() override
    {
        RivoraProject project = RivoraProject::newDocument();
        window = app->documents().newDocument(project);
        ASSERT_NE(window, nullptr);
        editor = qobject_cast<EditorRootView*>(window->editorView());
        ASSERT_NE(editor, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        if (window) window->undoStack().setClean();
        app.reset();
    }

    const RivoraProject& project() const { return window->document().project(); }

    // Puts one microphone with `label` on the clipboard and pastes it with the
    // keyboard into the canvas; returns the pasted symbol.
    PlotItem paste(const QString& label)
    {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::microphone;
        item.assetID = QStringLiteral("tvl.audio.mic.talkback-mic.v1");
        item.size = {600, 600};
        item.layerID = project().layers.constFirst().id;
        item.label = label;
        SymbolClipboard clipboard;
        clipboard.items = {item};
        EXPECT_TRUE(clipboard.write(QGuiApplication::clipboard()));
        // Content past the limit would read as no clipboard at all.
        const std::optional<QByteArray> content = SymbolClipboard::data(QGuiApplication::clipboard());
        EXPECT_TRUE(content.has_value());
        EXPECT_LE(content.value_or(QByteArray()).size(), SymbolClipboard::maximumDataBytes);

        const qsizetype before = project().items.size();
        StageCanvasView& canvas = programtest::canvasOf(editor).view();
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
        // Large content is read off the window's thread; the wait ends when
        // that reading ends, with the symbol or without it. Long only on a
        // busy machine.
        EditorSession& session = programtest::sessionOf(editor);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.isReadingPaste(); }, 600'000));
        EXPECT_EQ(project().items.size(), before + 1);
        return project().items.size() == before + 1 ? project().items.constLast() : PlotItem{};
    }
};

} // namespace

TEST_F(HugeLabel, IsShownBoundedEverywhereAndKeptWhole)
{
    const QString label = longLabel(hugeLabelBytes);
    const QString shown = shownLabelText(label);
    ASSERT_LT(shown.size(), 1002);
    ASSERT_TRUE(shown.endsWith(QChar(shownLabelEllipsis)));

    const PlotItem pasted = paste(label);
    ASSERT_EQ(pasted.label.size(), label.size());
    EXPECT_EQ(pasted.label, label);

    // The canvas draws it, selected, with its label plate.
    StageCanvasView& canvas = programtest::canvasOf(editor).view();
    const QImage drawn = canvas.grab().toImage();
    EXPECT_FALSE(drawn.isNull());
    saveScreenshot(*window, QStringLiteral("huge-label-window"));

    // The inspector shows the start of the label and the ellipsis.
    auto* inspector = editor->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    auto* field = inspector->findChild<QLineEdit*>(QStringLiteral("Label"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), shown);
    auto* title = inspector->findChild<QLabel*>(QStringLiteral("IdentityTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), shown);
    saveScreenshot(*inspector, QStringLiteral("huge-label-inspector"));

    // PDF and PNG exports of the plot.
    const QByteArray pdf = RivoraExporter::pdfData(project(), window->document().embeddedAssets(),
                                                   RivoraExporter::PDFContent::rivoraOnly);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const QByteArray png = RivoraExporter::imageData(project(), window->document().embeddedAssets(),
                                                     RivoraExporter::ImageFileType::png, 72);
    EXPECT_TRUE(png.startsWith("\x89PNG"));

    // The 3D preview's legend.
    Stage3DPreviewView* preview = Stage3DPreviewView::present(programtest::sessionOf(editor), {}, window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->controller().model() != nullptr; }, 600'000));
    ASSERT_EQ(preview->controller().legend().size(), 1);
    EXPECT_EQ(preview->controller().legend().constFirst().title, shown);
    auto* legendRows = preview->legendView().findChild<QListWidget*>();
    ASSERT_NE(legendRows, nullptr);
    ASSERT_EQ(legendRows->count(), 1);
    EXPECT_TRUE(legendRows->item(0)->text().endsWith(shown));
    preview->close();

    // Nothing of the label went missing on the way.
    EXPECT_EQ(project().items.constLast().label, label);
}

TEST_F(HugeLabel, EditingTheShownStartInTheInspectorKeepsTheRest)
{
    const QString label = longLabel(2'000'000);
    const PlotItem pasted = paste(label);
    auto* inspector = editor->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    auto* field = inspector->findChild<QLineEdit*>(QStringLiteral("Label"));
    ASSERT_NE(field, nullptr);

    // Clicking into the field and moving about changes nothing.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(project().items.constLast().label, label);

    // Typing at the start changes the start only.
    QTest::keyClicks(field, QStringLiteral("Lead "));
    EXPECT_EQ(project().items.constLast().label, QStringLiteral("Lead ") + label);
    EXPECT_EQ(field->text(), QStringLiteral("Lead ") + shownLabelText(label));
    saveScreenshot(*inspector, QStringLiteral("huge-label-inspector-edited"));

    // The ellipsis stands for the rest: deleting it drops the rest.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    const QString kept = QStringLiteral("Lead ") + shownLabelText(label).chopped(1);
    EXPECT_EQ(project().items.constLast().label, kept);
    EXPECT_EQ(field->text(), kept);
}

TEST_F(HugeLabel, APackageTakesALabelWithinItsProjectLimitWhole)
{
    QTemporaryDir folder;
    // Within the 10 MB a package's project may hold, the label is saved whole.
    const QString label = longLabel(10'000'000);
    paste(label);
    const QString path = folder.filePath(QStringLiteral("Long Label.tarvelo"));
    window->document().save(path);
    const std::unique_ptr<RivoraDocument> read = RivoraDocument::open(path);
    ASSERT_EQ(read->project().items.size(), 1);
    EXPECT_EQ(read->project().items.constFirst().label, label);

    // Past it, saving is refused with the package's message and the
    // document keeps the label.
    const QString huge = longLabel(hugeLabelBytes);
    paste(huge);
    try {
        window->document().save(folder.filePath(QStringLiteral("Huge Label.tarvelo")));
        ADD_FAILURE() << "saved a project past the limit";
    } catch (const RivoraDocumentError& error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("The document project exceeds the 10 MB limit."));
    }
    EXPECT_EQ(project().items.constLast().label, huge);
}
