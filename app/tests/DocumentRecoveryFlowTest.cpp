// Unsaved changes survive a crash: the copy each window keeps, and the offer
// to restore copies at start-up.
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/RecoveryOffer.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/DocumentRecovery.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

void addSymbol(DocumentWindow& window, double x = 1000)
{
    rivora::PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = rivora::PlotItemKind::custom;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {x, 1000};
    item.size = {1200, 1200};
    item.layerID = window.document().project().layers.constFirst().id;
    item.label = QStringLiteral("Drums");
    window.document().perform(rivora::DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

struct RecoveryFixture {
    TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    DocumentController documents{*preferences};
    QTemporaryDir folder;

    ~RecoveryFixture()
    {
        for (DocumentWindow* window : documents.windows()) {
            window->markSaved();
            window->close();
        }
    }

    QString writePackage(const QString& name, const QString& title)
    {
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = title;
        const QString path = folder.filePath(name);
        rivora::DocumentPackage::writePackage({project, {}}, path);
        return canonicalPackagePath(path);
    }

    // What a program that was killed leaves in the recovery folder.
    QString leaveCopy(const QString& stem, const rivora::RivoraProject& project,
                      const std::optional<QString>& documentPath)
    {
        const QString recovery = folder.filePath(QStringLiteral("Recovery"));
        EXPECT_TRUE(QDir().mkpath(recovery));
        rivora::DocumentPackage::writePackage({project, {}},
                                              recovery + u'/' + stem + QStringLiteral(".tarvelo"));
        QFile description(recovery + u'/' + stem + QStringLiteral(".json"));
        EXPECT_TRUE(description.open(QIODevice::WriteOnly));
        QByteArray text = "{\"title\": \"" + project.metadata.title.toUtf8() + "\"";
        if (documentPath) text += ", \"documentPath\": \"" + documentPath->toUtf8() + "\"";
        description.write(text + "}");
        return recovery;
    }

    bool copyWritten(DocumentWindow& window)
    {
        window.recoveryWriter().setTiming(0, 0);
        QSignalSpy written(&window.recoveryWriter(), &rivora::DocumentRecoveryWriter::written);
        addSymbol(window);
        return (written.count() > 0 || written.wait(30000)) &&
               QFileInfo::exists(window.recoveryWriter().packagePath());
    }
};

TEST(DocumentRecoveryFlow, TheCopyGoesWhenTheChangesAreSavedRevertedOrDropped)
{
    enum class End { save, revert, dontSave, undo };
    for (const End end : {End::save, End::revert, End::dontSave, End::undo}) {
        SCOPED_TRACE(int(end));
        RecoveryFixture f;
        const QString path = f.writePackage(QStringLiteral("Show.tarvelo"), QStringLiteral("Show"));
        DocumentWindow* window = f.documents.openDocument(path).window;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(f.copyWritten(*window));
        const QString copy = window->recoveryWriter().packagePath();
        switch (end) {
        case End::save:
            ASSERT_TRUE(f.documents.save(*window));
            break;
        case End::revert:
            onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Revert"))->click(); });
            ASSERT_TRUE(f.documents.revert(*window));
            break;
        case End::dontSave:
            onNextModal([](QWidget* modal) {
                modal->findChild<QAbstractButton*>(QStringLiteral("discardButton"))->click();
            });
            ASSERT_TRUE(window->close());
            break;
        case End::undo:
            window->undoStack().undo();
            break;
        }
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
}

TEST(DocumentRecoveryFlow, RestoredChangesOpenEditedUnderTheirPackageAndSavingRemovesTheCopy)
{
    RecoveryFixture f;
    const QString path = f.writePackage(QStringLiteral("Festival.tarvelo"), QStringLiteral("Festival"));
    rivora::RivoraProject edited = rivora::DocumentPackage::readPackage(path).project;
    edited.metadata.venue = QStringLiteral("Paradiso Amsterdam");
    const QString recovery = f.leaveCopy(QStringLiteral("Festival-0123456789ab"), edited, path);

    onNextModal([](QWidget* modal) {
        saveScreenshot(*modal, QStringLiteral("recovery-offer"));
        EXPECT_TRUE(
            qobject_cast<QMessageBox*>(modal)->informativeText().contains(QStringLiteral("Festival")));
        modal->findChild<QAbstractButton*>(QStringLiteral("restoreButton"))->click();
    });
    ASSERT_EQ(offerRecoveredDocuments(f.documents, nullptr, recovery), 1);
    ASSERT_EQ(f.documents.windows().size(), 1);
    DocumentWindow& window = *f.documents.windows().constFirst();
    EXPECT_TRUE(window.isModified());
    EXPECT_EQ(window.filePath(), std::optional<QString>(path));
    EXPECT_EQ(window.document().project(), edited);
    // Nothing was written to the user's package yet.
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.venue, QString());

    ASSERT_TRUE(f.documents.save(window));
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.venue,
              QStringLiteral("Paradiso Amsterdam"));
    EXPECT_TRUE(QDir(recovery).entryList({QStringLiteral("*.tarvelo"), QStringLiteral("*.json")}).isEmpty());
}

// Nothing is deleted without the user's answer: "Later" keeps the copies for
// the next start, "Discard Changes" removes them, and a copy that cannot be
// read is named and kept aside.
TEST(DocumentRecoveryFlow, LaterKeepsDiscardRemovesAndADamagedCopyIsKeptAside)
{
    RecoveryFixture f;
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Untitled Plot");
    const QString recovery = f.leaveCopy(QStringLiteral("untitled-0123456789ab"), project, std::nullopt);

    onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(offerRecoveredDocuments(f.documents, nullptr, recovery), 0);
    EXPECT_EQ(QDir(recovery).entryList({QStringLiteral("*.tarvelo")}).size(), 1);

    onNextModal(
        [](QWidget* modal) { modal->findChild<QAbstractButton*>(QStringLiteral("discardButton"))->click(); });
    EXPECT_EQ(offerRecoveredDocuments(f.documents, nullptr, recovery), 0);
    EXPECT_TRUE(QDir(recovery).entryList({QStringLiteral("*.tarvelo"), QStringLiteral("*.json")}).isEmpty());

    f.leaveCopy(QStringLiteral("Broken-0123456789ab"), project, std::nullopt);
    QFile damaged(recovery + QStringLiteral("/Broken-0123456789ab.tarvelo/project.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{ not json");
    damaged.close();
    QString alertText;
    onNextModal([&alertText](QWidget* modal) {
        modal->findChild<QAbstractButton*>(QStringLiteral("restoreButton"))->click();
        onNextModal([&alertText](QWidget* alert) {
            alertText = qobject_cast<QMessageBox*>(alert)->informativeText();
            saveScreenshot(*alert, QStringLiteral("recovery-failure"));
            qobject_cast<QMessageBox*>(alert)->accept();
        });
    });
    EXPECT_EQ(offerRecoveredDocuments(f.documents, nullptr, recovery), 0);
    EXPECT_TRUE(alertText.contains(QStringLiteral("Untitled Plot"))) << alertText.toStdString();
    EXPECT_TRUE(alertText.contains(QStringLiteral("Damaged"))) << alertText.toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(recovery + QStringLiteral("/Damaged/Broken-0123456789ab.tarvelo/project.json")));
}

} // namespace
