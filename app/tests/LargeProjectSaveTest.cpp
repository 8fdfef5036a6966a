// A project near the package's 10 MB limit: what opens also saves, and what
// cannot be saved is told truly, with the package on disk left as it was.
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"
#include "shell/WelcomeView.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/DocumentRecovery.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

using namespace tarvelo;
using tarvelo::testing::openAndWait;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

struct LargeProjectFixture {
    TemporarySettings settings;
    QTemporaryDir folder;
    std::unique_ptr<TarveloApp> app;

    LargeProjectFixture()
    {
        app = std::make_unique<TarveloApp>(settings.makeAnswered());
        QSignalSpy handled(&app->welcomeWindow().view(), &WelcomeView::startupHandled);
        app->start();
        EXPECT_TRUE(handled.wait(60000));
    }

    ~LargeProjectFixture()
    {
        for (DocumentWindow* window : app->documents().windows()) {
            window->markSaved();
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A package whose project.json is `text`, as another program may write it.
    QString writePackage(const QString& name, const QByteArray& text)
    {
        const QString path = canonicalPackagePath(folder.filePath(name));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, path);
        QFile project(path + QStringLiteral("/project.json"));
        EXPECT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(project.write(text), text.size());
        return path;
    }
};

// The key as the keyboard sends it: to the focused widget of the window.
void press(QWidget& window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &window ? focus : &window, Qt::Key(key), modifiers);
}

// Closes each message box that comes up while it lives, keeping its name
// and informative text, and a picture of the first.
class AlertWatch {
public:
    AlertWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            if (m_seen.isEmpty()) saveScreenshot(*box, QStringLiteral("project-over-the-limit-save-refused"));
            m_seen.append(box->objectName() + u'|' + box->informativeText());
            box->close();
        });
        m_timer.start();
    }
    // "name|informative text" of each, in order.
    const QStringList& seen() const { return m_seen; }

private:
    QTimer m_timer;
    QStringList m_seen;
};

void addDrums(DocumentWindow& window)
{
    window.document().perform(
        rivora::DocumentCommand::insertItems({tarvelo::testing::drumsOn(window.document().project())}),
        QStringLiteral("Add Symbol"), &window.undoStack());
}

// The 20,000-symbol plot, without indentation: 9.1 MB, where the package's
// own indented text of it is 15.8 MB.
QByteArray compactDensePlot()
{
    return QJsonDocument::fromJson(
               rivora::encodeJsonData(rivora::fixtures::denseProject(20'000), rivora::JsonStyle::package))
        .toJson(QJsonDocument::Compact);
}

// Every file of a package with its bytes' digest and modification time.
QStringList packageContents(const QString& package)
{
    QStringList contents;
    QDirIterator files(package, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        contents.append(path + u' ' +
                        QString::fromLatin1(
                            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()) +
                        u' ' + QString::number(files.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    contents.sort();
    return contents;
}

} // namespace

// Opened, edited and saved with Ctrl+S: the package is written compact,
// holds the edit and opens again.
TEST(LargeProjectSave, ACompactProjectThatOpensIsEditedAndSaved)
{
    LargeProjectFixture f;
    const QByteArray text = compactDensePlot();
    ASSERT_LE(text.size(), rivora::DocumentPackage::maximumProjectBytes);
    ASSERT_GT(rivora::jsonText(rivora::parseJsonText(text), rivora::JsonStyle::package).size(),
              rivora::DocumentPackage::maximumProjectBytes);
    const QString path = f.writePackage(QStringLiteral("Dense.tarvelo"), text);
    DocumentWindow* window = openAndWait(f.app->documents(), path).window;
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    addDrums(*window);
    ASSERT_TRUE(window->isWindowModified());

    const AlertWatch alerts;
    press(*window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(alerts.seen().isEmpty()) << alerts.seen().join(u'\n').toStdString();
    EXPECT_FALSE(window->isWindowModified());
    const auto savedAt = [](const QString& package) {
        QFile project(package + QStringLiteral("/project.json"));
        EXPECT_TRUE(project.open(QIODevice::ReadOnly));
        return project.readAll();
    };
    const QByteArray saved = savedAt(path);
    EXPECT_LE(saved.size(), rivora::DocumentPackage::maximumProjectBytes);
    EXPECT_FALSE(saved.contains('\n'));
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.items.size(), 20'001);
}

// A note that makes the project too large even compact: the recovery copy
// and the save are both refused, the window says so without advising a save
// that cannot work, and the package on disk stays byte for byte as it was.
TEST(LargeProjectSave, AProjectOverTheLimitEvenCompactIsRefusedAndThePackageStaysAsItWas)
{
    LargeProjectFixture f;
    rivora::RivoraProject saved = rivora::RivoraProject::newDocument();
    saved.metadata.title = QStringLiteral("Festival");
    const QString path = f.writePackage(QStringLiteral("Festival.tarvelo"),
                                        rivora::encodeJsonData(saved, rivora::JsonStyle::package));
    const QStringList before = packageContents(path);
    ASSERT_FALSE(before.isEmpty());
    DocumentWindow* window = openAndWait(f.app->documents(), path).window;
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    ASSERT_NE(window->recoveryWriter(), nullptr);
    window->recoveryWriter()->setTiming(0, 50);
    QSignalSpy failures(window->recoveryWriter(), &rivora::DocumentRecoveryWriter::failureChanged);

    const rivora::ProjectNote rider{QUuid::createUuid(), QStringLiteral("Rider"),
                                    QString(rivora::DocumentPackage::maximumProjectBytes, QLatin1Char('x'))};
    window->document().perform(rivora::DocumentCommand::replaceNotes({rider}), QStringLiteral("Edit Notes"),
                               &window->undoStack());
    ASSERT_TRUE(failures.count() > 0 || failures.wait(60000));
    const QString expected = QStringLiteral(
        "Tarvelo couldn’t keep a recovery copy of the unsaved changes, and the project can’t be "
        "saved as it is. The document project exceeds the 10 MB limit. To save it, remove some "
        "symbols or shorten long labels until the project is under the limit.");
    EXPECT_EQ(window->recoveryWriter()->failure(), expected);
    const QLabel* notice = window->findChild<QLabel*>(QStringLiteral("recoveryFailureNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(window));
    EXPECT_EQ(notice->text(), expected);
    saveScreenshot(*window, QStringLiteral("project-over-the-limit"));

    {
        const AlertWatch alerts;
        press(*window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(alerts.seen(), QStringList{QStringLiteral(
                                     "saveFailureAlert|The document project exceeds the 10 MB limit.\n\n"
                                     "To save it, remove some symbols or shorten long labels until "
                                     "the project is under the limit.")});
    }
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(packageContents(path), before);
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.title, QStringLiteral("Festival"));
    // Nothing beside the package but its lock: no half-written save was left.
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".Festival.tarvelo.lock"), QStringLiteral("Festival.tarvelo")}));

    // Once the note is gone the copy is kept again and the line goes.
    window->undoStack().undo();
    addDrums(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->recoveryWriter()->failure().isEmpty(); }, 60000));
    EXPECT_FALSE(notice->isVisibleTo(window));
}
