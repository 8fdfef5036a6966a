/*
 * Checks how Preferences reads, stores and announces its settings, and how a blank project takes
 * its grid and paper size from them. Each test makes its own TemporarySettings and asks it for a
 * Preferences object; two objects made from the same TemporarySettings read the same stored
 * values. The blank project cases run through one parameterised test, which writes the settings
 * first and then has TarveloApp build the project from them.
 */
#include "ProgramTestSupport.h"

#include "editing/Preferences.h"
#include "shell/TarveloApp.h"

#include <QSignalSpy>

using tarvelo::Preferences;
using tarvelo::testing::TemporarySettings;

namespace {

TEST(Preferences, ReadsItsDefaultsWhenNothingIsStored)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    EXPECT_TRUE(preferences->showGridByDefault());
    EXPECT_EQ(preferences->defaultPaperSize(), QStringLiteral("a4"));
    EXPECT_FALSE(preferences->defaultPaperSizeIsLetter());
    EXPECT_TRUE(preferences->reopenLastProject());
    EXPECT_TRUE(preferences->checkForUpdates());
    EXPECT_EQ(preferences->toolTipDelay(), 1200);
    EXPECT_TRUE(preferences->stringListValue(Preferences::recentProjectsKey).isEmpty());
    // The registered default is not stored.
    EXPECT_FALSE(preferences->contains(Preferences::toolTipDelayKey));
}

TEST(Preferences, StoresUnderTheSharedKeysAndKeepsThemAcrossInstances)
{
    TemporarySettings settings;
    {
        // This inner scope destroys the first object before the second one is made, so the values
        // below must come from the store.
        const auto preferences = settings.make();
        preferences->setShowGridByDefault(false);
        preferences->setDefaultPaperSize(QStringLiteral("letter"));
        preferences->setReopenLastProject(false);
        preferences->setCheckForUpdates(false);
        // Written under its raw key but read back through toolTipDelay(), which ties the key to
        // the getter.
        preferences->setValue(Preferences::toolTipDelayKey, 300);
    }
    const auto reread = settings.make();
    EXPECT_FALSE(reread->showGridByDefault());
    EXPECT_TRUE(reread->defaultPaperSizeIsLetter());
    EXPECT_FALSE(reread->reopenLastProject());
    EXPECT_FALSE(reread->checkForUpdates());
    EXPECT_EQ(reread->toolTipDelay(), 300);
    // The keys are spelled out here instead of using the constants, so that changing a constant's
    // text fails the test and does not silently lose stored settings.
    for (const QString& key : {QStringLiteral("showCanvasGridByDefault"), QStringLiteral("defaultPaperSize"),
                               QStringLiteral("launch.reopenLastProject"), QStringLiteral("checkForUpdates")})
        EXPECT_TRUE(reread->contains(key)) << key.toStdString();
}

TEST(Preferences, AStoredValueThatIsNotABoolCountsAsTheDefault)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    // The default is true, so text that is no bool and the number 0 both read as true. The text
    // "false" does count as a stored bool.
    preferences->setValue(Preferences::checkForUpdatesKey, QStringLiteral("sometimes"));
    EXPECT_TRUE(preferences->checkForUpdates());
    preferences->setValue(Preferences::checkForUpdatesKey, 0);
    EXPECT_TRUE(preferences->checkForUpdates());
    preferences->setValue(Preferences::checkForUpdatesKey, QStringLiteral("false"));
    EXPECT_FALSE(preferences->checkForUpdates());
}

TEST(Preferences, SignalsEachChangeOnceWithItsKey)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    QSignalSpy spy(preferences.get(), &Preferences::changed);
    preferences->setShowGridByDefault(false);
    preferences->setShowGridByDefault(false); // unchanged: no signal
    preferences->remove(Preferences::showGridByDefaultKey);
    preferences->remove(Preferences::showGridByDefaultKey); // nothing stored: no signal
    // Four calls give two signals. The count is asserted because the lines below index both
    // entries.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), Preferences::showGridByDefaultKey);
    EXPECT_EQ(spy.at(1).at(0).toString(), Preferences::showGridByDefaultKey);
    EXPECT_TRUE(preferences->showGridByDefault());
}

struct BlankProjectCase {
    // An empty string differs from nullptr: it is stored, and still gives A4.
    const char* storedPaperSize; // nullptr: nothing stored
    bool showGrid;
    rivora::PaperSize expectedPaper;
};

class BlankProject : public ::testing::TestWithParam<BlankProjectCase> {};

TEST_P(BlankProject, TakesGridAndPaperFromTheSettings)
{
    const BlankProjectCase& c = GetParam();
    TemporarySettings settings;
    const auto preferences = settings.make();
    // Skipped for nullptr, so that case reads the default paper size.
    if (c.storedPaperSize) preferences->setDefaultPaperSize(QString::fromUtf8(c.storedPaperSize));
    preferences->setShowGridByDefault(c.showGrid);
    const rivora::RivoraProject project = tarvelo::TarveloApp::makeBlankProject(*preferences);
    EXPECT_EQ(project.exportSettings.paperSize, c.expectedPaper);
    EXPECT_EQ(project.stage.showGrid, c.showGrid);
    EXPECT_EQ(project.metadata.title, QStringLiteral("Untitled Stage Plot"));
    EXPECT_EQ(project.stage.size.width, 12000);
}

// The stored text must match exactly: "letter" gives letter paper, while "Letter" and the empty
// text fall back to A4.
INSTANTIATE_TEST_SUITE_P(PaperSizes, BlankProject,
                         ::testing::Values(BlankProjectCase{"letter", true, rivora::PaperSize::letter},
                                           BlankProjectCase{"a4", false, rivora::PaperSize::a4},
                                           BlankProjectCase{"", true, rivora::PaperSize::a4},
                                           BlankProjectCase{"Letter", true, rivora::PaperSize::a4},
                                           BlankProjectCase{nullptr, false, rivora::PaperSize::a4}));

} // namespace
