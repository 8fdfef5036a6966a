/*
 * Drives the settings view through its child controls and checks it against the stored preferences
 * in both directions. Each test makes its own temporary store, a preferences object on it and a
 * view on that object, declared in this order so that the view is destroyed before the preferences
 * it follows. Controls are found by object name, so those names are part of what the tests rely
 * on.
 */
#include "ProgramTestSupport.h"

#include "shell/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace tarvelo;
using tarvelo::testing::TemporarySettings;

namespace {

// findChild gives null when no check box has this name, and the callers use the result at once, so
// a renamed control crashes the test instead of failing an expectation.
QCheckBox* toggle(SettingsView& view, const char* name)
{
    return view.findChild<QCheckBox*>(QString::fromLatin1(name));
}

TEST(SettingsView, ShowsTheDefaultsBeforeAnythingIsStored)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    SettingsView view(*preferences);
    EXPECT_TRUE(toggle(view, "showGridToggle")->isChecked());
    EXPECT_TRUE(toggle(view, "reopenLastProjectToggle")->isChecked());
    EXPECT_TRUE(toggle(view, "checkForUpdatesToggle")->isChecked());
    auto* paper = view.findChild<QComboBox*>(QStringLiteral("paperSizePicker"));
    EXPECT_EQ(paper->currentText(), QStringLiteral("A4"));
    ASSERT_EQ(paper->count(), 2);
    EXPECT_EQ(paper->itemText(1), QStringLiteral("US Letter"));
    EXPECT_EQ(view.size(), SettingsView::fixedSize);
    // Stops the test here if a tab is missing, since the texts and the screenshots below go by
    // index.
    ASSERT_EQ(view.tabs()->count(), 3);
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(view.tabs()->tabText(1), QStringLiteral("Export"));
    EXPECT_EQ(view.tabs()->tabText(2), QStringLiteral("Privacy"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("checklistProgress"))->text(),
              QStringLiteral("0/5 steps complete"));
    // Nothing was written by showing the values.
    for (const QString& key : {Preferences::showGridByDefaultKey, Preferences::defaultPaperSizeKey,
                               Preferences::reopenLastProjectKey, Preferences::checkForUpdatesKey})
        EXPECT_FALSE(preferences->contains(key)) << key.toStdString();

    view.show();
    // In the order of the tabs, because the loop pairs each name with the tab of the same index.
    const char* names[] = {"settings-general", "settings-export", "settings-privacy"};
    for (int tab = 0; tab < 3; ++tab) {
        view.tabs()->setCurrentIndex(tab);
        tarvelo::testing::saveScreenshot(view, QString::fromLatin1(names[tab]));
    }
}

TEST(SettingsView, EachControlWritesItsKeyAtOnce)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    SettingsView view(*preferences);
    // Attached before the clicks, so that it records every emission they cause.
    QSignalSpy automatic(&view, &SettingsView::automaticUpdateChecksChanged);
    // The toggles start checked, so one click turns each of them off.
    toggle(view, "showGridToggle")->click();
    toggle(view, "reopenLastProjectToggle")->click();
    toggle(view, "checkForUpdatesToggle")->click();
    view.findChild<QComboBox*>(QStringLiteral("paperSizePicker"))->setCurrentIndex(1);
    // A second preferences object on the same store shows that the values were written there, not
    // just held by the object the view uses.
    const auto reread = settings.make();
    EXPECT_FALSE(reread->showGridByDefault());
    EXPECT_FALSE(reread->reopenLastProject());
    EXPECT_FALSE(reread->checkForUpdates());
    EXPECT_EQ(reread->defaultPaperSize(), QStringLiteral("letter"));
    // Three check boxes were clicked, but the signal belongs to the update toggle alone; its
    // argument is the new state.
    ASSERT_EQ(automatic.count(), 1);
    EXPECT_FALSE(automatic.at(0).at(0).toBool());
}

TEST(SettingsView, FollowsChangesMadeElsewhere)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    SettingsView view(*preferences);
    // No event loop runs between the setters and the expectations, so the view must have followed
    // by the time each setter returns.
    preferences->setShowGridByDefault(false);
    preferences->setDefaultPaperSize(QStringLiteral("letter"));
    EXPECT_FALSE(toggle(view, "showGridToggle")->isChecked());
    EXPECT_EQ(view.findChild<QComboBox*>(QStringLiteral("paperSizePicker"))->currentIndex(), 1);
    // A stored value other than "letter" counts as A4 and is left as it is.
    preferences->setDefaultPaperSize(QStringLiteral("Letter"));
    EXPECT_EQ(view.findChild<QComboBox*>(QStringLiteral("paperSizePicker"))->currentIndex(), 0);
    // Moving the picker back to A4 must not write A4 over the stored text. The comparison is
    // case-sensitive, which is why "Letter" does not count as "letter".
    EXPECT_EQ(preferences->defaultPaperSize(), QStringLiteral("Letter"));
}

TEST(SettingsView, TheUpdateButtonFollowsWhetherACheckCanStart)
{
    TemporarySettings settings;
    const auto preferences = settings.make();
    SettingsView view(*preferences);
    auto* button = view.findChild<QPushButton*>(QStringLiteral("checkForUpdatesButton"));
    // The button starts disabled and stays so until the view is told that a check can start.
    EXPECT_FALSE(button->isEnabled());
    view.setCanCheckForUpdates(true);
    EXPECT_TRUE(button->isEnabled());
    QSignalSpy requested(&view, &SettingsView::checkForUpdatesRequested);
    button->click();
    EXPECT_EQ(requested.count(), 1);
    view.setCanCheckForUpdates(false);
    EXPECT_FALSE(button->isEnabled());
}

} // namespace
