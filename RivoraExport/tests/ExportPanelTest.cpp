/*
 * Drives the save panel, the atomic file writer and the stage plot printing through their real
 * dialogs, files and PDF output. The calls that open a dialog block until it closes, so a test
 * sets up a ModalDriver first and lets its timer act on the dialog from inside that blocking call.
 * What the callback learns is kept in the test's locals and checked once the call has returned or
 * thrown. Tests that change process-wide state, such as HOME or the file size limit, put it back
 * before they end.
 */
#include "ExportFileNames.h"
#include "ExportFileWriting.h"
#include "ExportTestSupport.h"

#include <RivoraExport/RivoraExportPanel.h>

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

using namespace rivora;
using namespace rivora::testing;
using RivoraExporter::PDFContent;

namespace {

// Runs `act` on the first modal dialog of type T that opens, from inside its
// event loop, once the dialog is the active window (so its first field holds
// the keyboard focus as it does for a person). Remembers whether one opened.
template <typename T> class ModalDriver {
public:
    // Construct the driver before the call that opens the dialog: that call does not return until
    // the dialog closes, so nothing placed after it could reach the dialog.
    explicit ModalDriver(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // With no modal widget, or one of another type, the cast gives null and the next tick,
            // 20 ms later, looks again.
            if (dialog && dialog->isActiveWindow()) {
                // The timer stops before the action runs, because the action may process events,
                // and another tick would then run it a second time on the same dialog.
                m_timer.stop();
                m_opened = true;
                m_act(*dialog);
            }
        });
        m_timer.start();
    }
    bool opened() const { return m_opened; }

private:
    std::function<void(T&)> m_act;
    // Declared after m_act and so destroyed before it: no tick can reach a callback that is
    // already gone.
    QTimer m_timer;
    bool m_opened = false;
};

// Reads the field by the object name Qt's own dialog gives it. A dialog without that field yields
// an empty string, which fails the caller's comparison instead of dereferencing null.
QString proposedName(QFileDialog& dialog)
{
    const auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    return edit ? edit->text() : QString();
}

// Types `name` over the proposed one in the focused name field and presses
// Return, as a person saving the file does.
void typeFileNameAndSave(QFileDialog& dialog, const QString& name)
{
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (!edit || !edit->hasFocus()) {
        ADD_FAILURE() << "the name field is missing or has no focus";
        // Rejecting ends the dialog's event loop, so the blocked save call returns and the test
        // fails rather than hangs.
        dialog.reject();
        return;
    }
    // Selecting the whole proposed name makes the first typed character replace it; otherwise the
    // new name would be added to the old one.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    EXPECT_EQ(edit->text(), name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here. Compare against content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ExportFileNames, StemsFromTitles)
{
    struct Case {
        const char* title;
        const char* stem;
    };
    // Slashes and colons each become one dash, outer white space is trimmed, and a title with
    // nothing left becomes "Stage Plot". So " :x: " gives "-x-", while "///" is not blank and
    // gives "---". A backslash stays.
    const Case cases[] = {
        {"Show", "Show"},      {"AC/DC: Live", "AC-DC- Live"},
        {"a / b", "a - b"},    {"  spaced  ", "spaced"},
        {"   ", "Stage Plot"}, {"\n\t", "Stage Plot"},
        {"///", "---"},        {"", "Stage Plot"},
        {" :x: ", "-x-"},      {"Tour 2026\\Night", "Tour 2026\\Night"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RivoraExportPanel::sanitizedFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.stem))
            << c.title;
}

TEST(ExportFileNames, EachExportHasItsSuffix)
{
    using namespace RivoraExportPanel;
    struct Case {
        QString name;
        QString expected;
    };
    // The suffix follows the cleaned title, not the raw one: "///" turns into "---", and adding
    // "-150dpi" makes four dashes in a row.
    const Case cases[] = {
        {pdfFileStem("Show", PDFContent::rivoraOnly), "Show-stage-plot"},
        {pdfFileStem("Show", PDFContent::rivoraWithInputList), "Show-stage-plot-input-list"},
        {pdfFileStem("Show", PDFContent::rivoraWithProductionData), "Show-stage-plot-production"},
        {imageFileStem("Show", 150), "Show-150dpi"},
        {imageFileStem("A/B", 300), "A-B-300dpi"},
        {imageFileStem("   ", 72), "Stage Plot-72dpi"},
        {imageFileStem("///", 150), "----150dpi"},
        {inputCSVFileStem("Show: Night 1"), "Show- Night 1-inputs"},
        {inputCSVFileStem(""), "Stage Plot-inputs"},
        {monitorCSVFileStem("Show"), "Show-monitor-mixes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.expected);
    EXPECT_EQ(fileExtension(ExportContentType::pdf), "pdf");
    EXPECT_EQ(fileExtension(ExportContentType::png), "png");
    EXPECT_EQ(fileExtension(ExportContentType::jpeg), "jpg");
    EXPECT_EQ(fileExtension(ExportContentType::csv), "csv");
}

TEST(ExportPanel, ProposesTheNameAndWritesTheChosenFileWithItsExtension)
{
    QTemporaryDir dir;
    RivoraProject p = RivoraProject::example();
    p.metadata.title = "Summer/Tour";
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "exportSavePanel");
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(proposedName(dialog), "Summer-Tour-inputs");
        EXPECT_EQ(dialog.defaultSuffix(), "csv");
        EXPECT_EQ(dialog.nameFilters(), QStringList({"Comma-separated values (*.csv)"}));
        // The folder is changed before the name is typed, so the bare name "chosen" resolves
        // inside the temporary folder.
        dialog.setDirectory(dir.path());
        dialog.resize(760, 480);
        dialog.grab().save(outputDir("panels") + "/save-panel.png");
        typeFileNameAndSave(dialog, "chosen");
    });
    RivoraExportPanel::saveInputCSV(p);
    EXPECT_TRUE(driver.opened());
    EXPECT_EQ(readFile(dir.filePath("chosen.csv")), RivoraExporter::inputListCSV(p));
    // The name was typed without an extension, so the default suffix has to be added; a second
    // file named plain "chosen" would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"chosen.csv"}));
}

// Sets HOME for as long as it lives.
class HomeFolder {
public:
    // The old value is read in the initializer list, before the body overwrites it.
    explicit HomeFolder(const QString& path) : m_previous(qgetenv("HOME"))
    {
        qputenv("HOME", path.toLocal8Bit());
    }
    ~HomeFolder() { qputenv("HOME", m_previous); }
    // A copy would put the old HOME back when it died, while the first object was still meant to
    // hold the new one.
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_previous;
};

TEST(ExportPanel, StartsInTheDocumentsFolderOrElseTheHomeFolder)
{
    QTemporaryDir home;
    // Declared after the temporary folder, so HOME is restored before the folder it points to is
    // deleted.
    const HomeFolder homeFolder(home.path());
    const RivoraProject p = RivoraProject::example();
    // Opens the PDF save panel, notes the folder it shows and cancels. Cancelling surfaces as a
    // RivoraExportError, which has to be caught here for the folder to be returned.
    const auto startFolder = [&p] {
        QString folder;
        ModalDriver<QFileDialog> driver([&folder](QFileDialog& dialog) {
            folder = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_THROW(RivoraExportPanel::savePDF(p, {}, PDFContent::rivoraOnly), RivoraExportError);
        return folder;
    };
    // A fresh home without a documents folder: the home, not the folder the
    // program runs in.
    ASSERT_NE(QDir::currentPath(), home.path());
    EXPECT_EQ(startFolder(), QDir(home.path()).absolutePath());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    // The same process asks twice, so a start folder remembered from the first panel would fail
    // here.
    EXPECT_EQ(startFolder(), QDir(home.filePath("Documents")).absolutePath());
}

TEST(ExportPanel, CancelledPanelWritesNothingAndSaysSo)
{
    QTemporaryDir dir;
    const RivoraProject p = RivoraProject::example();
    const std::function<void()> saves[] = {
        [&] { RivoraExportPanel::savePNG(p, {}, 72); },
        [&] { RivoraExportPanel::saveJPEG(p, {}, 72); },
        [&] { RivoraExportPanel::saveMonitorCSV(p); },
        [&] { RivoraExportPanel::savePDF(p, {}, PDFContent::rivoraOnly); },
        [&] { RivoraExportPanel::savePDFData("%PDF", "Show-r2"); },
    };
    for (const auto& saveOne : saves) {
        // Each save needs its own driver, since one stops its timer after the first dialog it
        // handles.
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            dialog.setDirectory(dir.path());
            dialog.reject();
        });
        try {
            saveOne();
            // Records the failure without leaving the test, so the remaining kinds of save are
            // still tried.
            ADD_FAILURE() << "no error";
        } catch (const RivoraExportError& e) {
            EXPECT_EQ(e, RivoraExportError::cancelled());
            EXPECT_EQ(e.userMessage(), "The export was cancelled.");
        }
        EXPECT_TRUE(driver.opened());
    }
    // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ExportPanel, DataIsMadeBeforeThePanelOpens)
{
    {
        // This driver must be gone before the next part begins: its timer is still running, and it
        // would reject the dialog that the second save needs.
        ModalDriver<QFileDialog> driver([](QFileDialog& dialog) { dialog.reject(); });
        // 5000 dpi is above the 600 dpi limit of the image export, so the error has to come from
        // making the data, before any panel is shown.
        EXPECT_THROW(RivoraExportPanel::savePNG(RivoraProject::example(), {}, 5000), RivoraExportError);
        QCoreApplication::processEvents();
        EXPECT_FALSE(driver.opened());
    }

    QTemporaryDir dir;
    QString proposed;
    ModalDriver<QFileDialog> pngDriver([&](QFileDialog& dialog) {
        // Copied out first, because typing the new name replaces the proposed one in the field.
        proposed = proposedName(dialog);
        dialog.setDirectory(dir.path());
        typeFileNameAndSave(dialog, "plot");
    });
    RivoraProject p = RivoraProject::example();
    p.metadata.title = "Show";
    RivoraExportPanel::savePNG(p, {}, 150);
    EXPECT_EQ(proposed, "Show-150dpi");
    QImageReader reader(dir.filePath("plot.png"));
    // At 150 dpi these pixels are 11.7 by 8.3 inches.
    EXPECT_EQ(reader.size(), QSize(1755, 1245));
}

TEST(ExportPanel, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.pdf");
    const QByteArray old(20000, 'o');
    RivoraExportPanel::writeAtomically(old, path);
    ASSERT_EQ(readFile(path), old);

    // The file system refuses the new file halfway through.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering the soft limit alone keeps the hard limit as it was, so the old value can be set
    // again afterwards. 8192 bytes is less than both the old 20000 and the new 100000, so writing
    // straight over the old file would visibly damage it.
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is kept in locals and checked after the limit is lifted, because the limit holds
    // for the whole process, including test output that goes to a file.
    bool failed = false;
    QString message;
    try {
        RivoraExportPanel::writeAtomically(QByteArray(100000, 'n'), path);
    } catch (const ExportWriteError& e) {
        failed = true;
        message = e.userMessage();
    }
    // The limit goes back before the signal handler; in the other order a large write in between
    // could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_TRUE(message.contains("plot.pdf")) << message.toStdString();
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"plot.pdf"}));

    EXPECT_THROW(RivoraExportPanel::writeAtomically("x", dir.filePath("missing/folder/x.pdf")),
                 ExportWriteError);
    // A write after the failures must still succeed, and "new" is far shorter than the old 20000
    // bytes, so leftover content would show.
    RivoraExportPanel::writeAtomically("new", path);
    EXPECT_EQ(readFile(path), "new");
}

TEST(ExportPanel, AFailedWriteNamesTheSystemsReason)
{
    // A file the size limit cuts short while the bytes are still in the
    // file's buffer fails only when they go out: the reason must survive.
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.png");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        RivoraExportPanel::writeAtomically(QByteArray(10000, 'n'), path);
    } catch (const ExportWriteError& e) {
        message = e.userMessage();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(message.toStdString(),
              "The file \u201Cplot.png\u201D could not be written: " + std::string(std::strerror(EFBIG)));
    // No file stood at this path before, so a failed first write must not leave a partial one.
    EXPECT_FALSE(QFile::exists(path));

    // A full disk, as the device that is always full shows it: the writing
    // step the export uses reports the system's reason, small or large.
    for (const qsizetype size : {qsizetype(100), qsizetype(100000)}) {
        QFile full(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        // No reported error becomes an empty string, which cannot match the system's text, so a
        // swallowed failure is caught.
        EXPECT_EQ(ExportFileWriting::writeAll(full, QByteArray(size, 'x')).value_or(QString()).toStdString(),
                  std::string(std::strerror(ENOSPC)))
            << size;
    }
}

TEST(ExportPrinting, OneLandscapePageHoldingThePlotFittedAndCentred)
{
    QTemporaryDir dir;
    struct Case {
        PaperSize paper;
        QSizeF points;
        QMarginsF margins; // millimetres the printer keeps free
    };
    // The uneven margins in the last case tell the free area's centre from the paper's: a plot
    // centred on the paper would have side gaps differing by 20 mm, about 113 pixels at the scale
    // used below.
    const Case cases[] = {
        {PaperSize::a4, {842, 595}, {}},
        {PaperSize::letter, {792, 612}, {}},
        {PaperSize::a4, {842, 595}, {30, 10, 10, 10}},
    };
    int index = 0;
    for (const Case& c : cases) {
        RivoraProject p = RivoraProject::example();
        p.exportSettings.paperSize = c.paper;
        // The index grows here, so the PDFs count from 0 while the saved pictures and failure
        // messages count from 1.
        const QString path = dir.filePath(QString("print-%1.pdf").arg(index++));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        RivoraExportPanel::preparePrinter(printer, p);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        // Margins are set after preparePrinter has turned the page to landscape, so left and right
        // mean the sides of the page as printed.
        printer.setPageMargins(c.margins, QPageLayout::Millimeter);
        RivoraExportPanel::printStagePlot(printer, p, {});

        EXPECT_EQ(pdfPageCount(path), 1);
        QPdfDocument document;
        document.load(path);
        ASSERT_EQ(document.pageCount(), 1);
        const QSizeF size = document.pagePointSize(0);
        EXPECT_NEAR(size.width(), c.points.width(), 0.5);
        EXPECT_NEAR(size.height(), c.points.height(), 0.5);

        // The drawing's extent: the title at the top left, the stage below.
        // The printed page has no fill of its own: put it on white paper.
        const QImage rendered = document.render(0, size.toSize() * 2);
        QImage page(rendered.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        // The temporary painter ends with this statement, so the page can be read right after it.
        QPainter(&page).drawImage(0, 0, rendered);
        // The bounds start inside out, so the first dark pixel sets all four. On a blank page left
        // stays at the width and right at 0, and the assertion after the loop fails.
        int left = page.width(), right = 0, top = page.height(), bottom = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 200) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_LT(left, right);
        // Pixels per millimetre at two pixels per point, about 5.67; a 30 mm margin is thus some
        // 170 pixels.
        const qreal mm = 72 / 25.4 * 2;
        const QRectF area(c.margins.left() * mm, c.margins.top() * mm,
                          page.width() - (c.margins.left() + c.margins.right()) * mm,
                          page.height() - (c.margins.top() + c.margins.bottom()) * mm);
        EXPECT_GE(left, area.left());
        EXPECT_LE(right, area.right());
        EXPECT_GE(top, area.top());
        EXPECT_LE(bottom, area.bottom());
        // Centred: the stage sheet is as far from the free area's left as from its right.
        EXPECT_NEAR(left - area.left(), area.right() - right, 6) << index;
        page.save(outputDir("print") + QString("/printed-%1.png").arg(index));
    }
}

TEST(ExportPrinting, PrintThatCannotStartIsReported)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot begin its output file, and that has to
    // surface as an error instead of a silent return.
    printer.setOutputFileName("/nonexistent-folder/of/tarvelo/print.pdf");
    const RivoraProject p = RivoraProject::example();
    RivoraExportPanel::preparePrinter(printer, p);
    try {
        RivoraExportPanel::printStagePlot(printer, p, {});
        FAIL() << "no error";
    } catch (const RivoraExportError& e) {
        EXPECT_EQ(e, RivoraExportError::cannotCreateDocument());
    }
}

TEST(ExportPrinting, DismissedPrintDialogPrintsNothing)
{
    ModalDriver<QPrintDialog> driver([](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "exportPrintDialog");
        // The landscape layout is already on the printer while the dialog is open, so it is set
        // before the person sees the dialog.
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
        dialog.grab().save(outputDir("panels") + "/print-dialog.png");
        dialog.reject();
    });
    EXPECT_THROW(RivoraExportPanel::printProject(RivoraProject::example(), {}), RivoraExportError);
    EXPECT_TRUE(driver.opened());
}
