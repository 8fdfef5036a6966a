/*
 * Covers what a new user meets first: the consent question, the Quick Start checklist, the
 * template gallery and the hint on an empty stage. Some tests drive a view on a bare coordinator,
 * others build a whole app on temporary settings to see which window asks and when. The
 * coordinator holds the shared state: an answer or a finished step goes into it, and the open
 * views follow it. Sheets come and go through the event loop, so the tests poll with timeouts.
 * Thumbnails live in one cache for the whole process, which outlasts any gallery.
 */
#include "EditorWindowFixture.h"
#include "ProgramTestSupport.h"

#include "editor/EditorToolbar.h"
#include "onboarding/ActivationViews.h"
#include "onboarding/FirstRunViews.h"
#include "services/ActivationCoordinator.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"
#include "shell/WelcomeView.h"

#include <RivoraCore/RivoraTemplate.h>
#include <RivoraRendering/StageRenderer.h>

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace tarvelo;
using tarvelo::testing::TemporarySettings;

namespace {

// An onboarding object on settings of its own that never reaches a network.
struct ActivationFixture : ::testing::Test {
    // The order of the members matters: the preferences are made from the settings and the
    // coordinator refers to the preferences, so each has to be built after, and destroyed before,
    // the one it uses.
    TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    ActivationCoordinator activation{*preferences, AnalyticsConfiguration{},
                                     [](const AnalyticsRequest&, QObject*, auto) {}};
};

template <typename T> QList<T*> visibleTopLevels()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible()) found.append(typed);
    return found;
}

// ---- Consent sheet ------------------------------------------------------------------

struct ConsentCase {
    const char* name;
    // The one thing the user does to end the sheet.
    std::function<void(AnalyticsConsentView&)> act;
    // Whether that counts as agreeing to share.
    bool shares;
};

TEST_F(ActivationFixture, TheConsentSheetAnswersOnlyThroughItsTwoAnswers)
{
    // Sharing needs a clear yes, by the button or by Return. Escape and closing the window both
    // count as "Not Now".
    const QList<ConsentCase> cases{
        {"Not Now button",
         [](AnalyticsConsentView& s) { QTest::mouseClick(s.notNowButton(), Qt::LeftButton); }, false},
        {"Share button", [](AnalyticsConsentView& s) { QTest::mouseClick(s.shareButton(), Qt::LeftButton); },
         true},
        {"Escape", [](AnalyticsConsentView& s) { QTest::keyClick(&s, Qt::Key_Escape); }, false},
        {"Return", [](AnalyticsConsentView& s) { QTest::keyClick(&s, Qt::Key_Return); }, true},
        // Return means sharing even while "Not Now" has the focus.
        {"Return on Not Now",
         [](AnalyticsConsentView& s) {
             s.notNowButton()->setFocus();
             QTest::keyClick(s.notNowButton(), Qt::Key_Return);
         },
         true},
        {"window closed", [](AnalyticsConsentView& s) { s.close(); }, false},
    };
    for (const ConsentCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case needs settings of its own, because an answer is remembered and present() then
        // returns null.
        TemporarySettings caseSettings;
        std::unique_ptr<Preferences> casePreferences = caseSettings.make();
        ActivationCoordinator coordinator(*casePreferences, AnalyticsConfiguration{},
                                          [](const AnalyticsRequest&, QObject*, auto) {});
        QMainWindow window;
        window.resize(700, 500);
        window.show();
        // The sheet is deleted some time after its answer. A QPointer turns null then, so the wait
        // below can see it go; a plain pointer would dangle.
        QPointer<AnalyticsConsentView> sheet = AnalyticsConsentView::present(coordinator, &window);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 60000));
        EXPECT_EQ(sheet->width(), AnalyticsConsentView::sheetWidth);
        // Both spies start after the sheet is up and before the action, so they count what the
        // action alone sets off.
        QSignalSpy completed(sheet.data(), &AnalyticsConsentView::completed);
        QSignalSpy choices(&coordinator, &ActivationCoordinator::hasAnalyticsChoiceChanged);

        test.act(*sheet);

        // An answer also closes the sheet, and closing by itself means "Not Now". Just one signal
        // shows that the closing after an answer is not taken as a second one.
        EXPECT_EQ(completed.count(), 1);
        EXPECT_EQ(choices.count(), 1);
        EXPECT_TRUE(coordinator.hasAnalyticsChoice());
        EXPECT_EQ(coordinator.analyticsEnabled(), test.shares);
        // The deletion waits for the event loop, so it has to be polled for and cannot be checked
        // at once.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 60000); // closed and gone
        // Once answered, no window asks again.
        EXPECT_EQ(AnalyticsConsentView::present(coordinator, &window), nullptr);
    }
}

TEST_F(ActivationFixture, AnAnswerInOneWindowClosesTheOtherSheetsWithoutASecondAnswer)
{
    QMainWindow first;
    QMainWindow second;
    first.show();
    second.show();
    // Two windows can ask at the same time as long as neither has been answered.
    QPointer<AnalyticsConsentView> one = AnalyticsConsentView::present(activation, &first);
    QPointer<AnalyticsConsentView> other = AnalyticsConsentView::present(activation, &second);
    ASSERT_TRUE(one && other);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one, 60000));
    QApplication::processEvents();
    tarvelo::testing::saveScreenshot(*one, QStringLiteral("onboarding-consent-sheet"));
    // Sharing starts switched off. A refusal from the second sheet would switch it on and off
    // again, and this spy would count two changes.
    QSignalSpy enabledChanges(&activation, &ActivationCoordinator::analyticsEnabledChanged);
    QSignalSpy otherCompleted(other.data(), &AnalyticsConsentView::completed);

    QTest::mouseClick(one->shareButton(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!one && !other, 60000);
    // The other sheet goes away without reporting an answer, since the user gave none there.
    EXPECT_EQ(otherCompleted.count(), 0);
    // Only the one "Share" answer: the other sheet closing said no "Not Now".
    EXPECT_EQ(enabledChanges.count(), 1);
    EXPECT_TRUE(activation.analyticsEnabled());
}

// Closes every document window of the app. Each is marked saved first, so that closing has no
// unsaved changes to ask about and the test cannot hang on a question.
void closeAll(TarveloApp& app)
{
    for (DocumentWindow* window : app.documents().windows()) {
        window->markSaved();
        window->close();
    }
}

TEST(ConsentOnFirstRun, AnEditorWindowAsksAtOnceAndOnlyUntilAnswered)
{
    TemporarySettings settings;
    auto app = std::make_unique<TarveloApp>(settings.make());
    DocumentWindow* window = app->documents().newDocument(rivora::RivoraProject::newDocument());
    window->show();
    AnalyticsConsentView* sheet = nullptr;
    // The condition searches again at every poll and keeps the result, so the pointer is set once
    // the wait is over.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = window->findChild<AnalyticsConsentView*>()) && sheet->isVisible(),
                             5000);
    // Window modal means that the sheet blocks its own window and leaves the others usable.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<AnalyticsConsentView*>(), 60000);
    // A refusal is an answer too: the choice is on record while sharing stays off.
    EXPECT_TRUE(app->activation().hasAnalyticsChoice());
    EXPECT_FALSE(app->activation().analyticsEnabled());

    DocumentWindow* second = app->documents().newDocument(rivora::RivoraProject::newDocument());
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second, 60000));
    // Gives a question that is due at once the chance to appear; without this the next check could
    // pass too early.
    QApplication::processEvents();
    EXPECT_EQ(second->findChild<AnalyticsConsentView*>(), nullptr);
    closeAll(*app);
}

TEST(ConsentOnFirstRun, TheWelcomeWindowAsksAMomentAfterShowing)
{
    TemporarySettings settings;
    auto app = std::make_unique<TarveloApp>(settings.make());
    WelcomeWindow& welcome = app->welcomeWindow();
    welcome.show();
    AnalyticsConsentView* sheet = nullptr;
    // The welcome window asks after a delay, so the sheet is not there yet when show() returns.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = welcome.findChild<AnalyticsConsentView*>()) && sheet->isVisible(),
                             5000);
    QTest::keyClick(sheet, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!welcome.findChild<AnalyticsConsentView*>(), 60000);
    EXPECT_TRUE(app->activation().analyticsEnabled());
    closeAll(*app);
}

// The welcome window asked, and steps aside for a project's window (as a
// start with a project that took long to read does): the question goes with
// it unanswered and is asked over the project's window at once.
TEST(ConsentOnFirstRun, TheQuestionOfAWelcomeWindowSteppingAsideIsAskedOverTheEditorWindow)
{
    TemporarySettings settings;
    auto app = std::make_unique<TarveloApp>(settings.make());
    WelcomeWindow& welcome = app->welcomeWindow();
    welcome.show();
    // This sheet belongs to the welcome window and goes away with it, which the test has to notice
    // without touching a deleted object.
    QPointer<AnalyticsConsentView> asked;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (asked = welcome.findChild<AnalyticsConsentView*>()) && asked->isVisible(); }, 60000));

    DocumentWindow* window = app->documents().newDocument(rivora::RivoraProject::newDocument());
    // The project's window exists before the welcome window closes, so the question has a place to
    // move to.
    welcome.close();
    AnalyticsConsentView* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (sheet = window->findChild<AnalyticsConsentView*>()) && sheet->isVisible(); }, 60000));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked; }, 60000));
    // The first sheet is gone, yet nothing was recorded. Closing the sheet itself means "Not Now",
    // but losing the window under it does not, or the user would never be asked over the project.
    EXPECT_FALSE(app->activation().hasAnalyticsChoice());

    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->findChild<AnalyticsConsentView*>(); }, 60000));
    EXPECT_TRUE(app->activation().analyticsEnabled());
    closeAll(*app);
}

// A question already waiting for its answer (a later start's, about a
// project) is answered first: the sheet comes up only after it, over
// whichever window asks.
TEST(ConsentOnFirstRun, TheSheetWaitsForAQuestionAlreadyOpen)
{
    TemporarySettings settings;
    auto app = std::make_unique<TarveloApp>(settings.make());
    // Shown with show() and not exec(), so the box is open and modal while the test carries on.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Show"), QStringLiteral("Open it anyway?"),
                         QMessageBox::Cancel);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    // If the box were not modal, finding no sheet further down would prove nothing about waiting.
    ASSERT_EQ(QApplication::activeModalWidget(), &question);

    WelcomeWindow& welcome = app->welcomeWindow();
    // Two windows that would both ask are up, so the waiting is tested for the welcome window and
    // the editor window alike.
    welcome.show();
    DocumentWindow* window = app->documents().newDocument(rivora::RivoraProject::newDocument());
    window->show();
    // Long past the moment both would have asked.
    QTest::qWait(int(WelcomeView::consentDelay.count()) + 4 * AnalyticsConsentView::questionCheckMilliseconds);
    EXPECT_EQ(welcome.findChild<AnalyticsConsentView*>(), nullptr);
    EXPECT_EQ(window->findChild<AnalyticsConsentView*>(), nullptr);

    question.close();
    AnalyticsConsentView* sheet = nullptr;
    // Either window may be the first to ask, so the wait takes the sheet from whichever has one.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = welcome.findChild<AnalyticsConsentView*>()) ||
                                 (sheet = window->findChild<AnalyticsConsentView*>()),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 10000);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // One answer has to clear both windows, even if the second one asked in the meantime.
    QTRY_VERIFY_WITH_TIMEOUT(!welcome.findChild<AnalyticsConsentView*>() &&
                                 !window->findChild<AnalyticsConsentView*>(),
                             60000);
    EXPECT_TRUE(app->activation().hasAnalyticsChoice());
    closeAll(*app);
}

// ---- Quick Start checklist ----------------------------------------------------------

QStringList markSymbols(ActivationChecklistView& view)
{
    // Gathers the names of the marks, one for each step in the order of the enum. If a row is
    // missing the list comes back empty, which cannot equal the five names the test expects.
    QStringList symbols;
    for (ActivationStep step : rivora::allCases<ActivationStep>()) {
        auto* row = view.findChild<QWidget*>(QStringLiteral("quickStartStep_") + rivora::rawValue(step));
        if (!row) return {};
        // The mark is the label that carries a symbolName property; the labels with a step's title
        // and hint do not have it and are passed over.
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->property("symbolName").isValid())
                symbols.append(label->property("symbolName").toString());
    }
    return symbols;
}

TEST_F(ActivationFixture, TheChecklistShowsProgressTheClosingLabelAndAReset)
{
    ActivationChecklistView view(activation);
    view.show();
    auto* count = view.findChild<QLabel*>(QStringLiteral("quickStartCount"));
    auto* progress = view.findChild<QProgressBar*>(QStringLiteral("quickStartProgress"));
    auto* closing = view.findChild<QWidget*>(QStringLiteral("quickStartDone"));
    ASSERT_TRUE(count && progress && closing);
    EXPECT_EQ(view.width(), ActivationChecklistView::viewWidth);

    EXPECT_EQ(count->text(), QStringLiteral("0/5"));
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(closing->isVisible());
    EXPECT_EQ(markSymbols(view), QStringList(5, QStringLiteral("circle")));

    // The labels are read straight after the call with no event loop in between, so the view has
    // to follow the coordinator's change directly. This step is the second in the enum, so the
    // second mark is the one that changes.
    activation.complete(ActivationStep::addFirstSymbol);
    EXPECT_EQ(count->text(), QStringLiteral("1/5"));
    EXPECT_EQ(markSymbols(view),
              (QStringList{QStringLiteral("circle"), QStringLiteral("checkmark.circle.fill"),
                           QStringLiteral("circle"), QStringLiteral("circle"), QStringLiteral("circle")}));

    // This completes the first symbol step a second time. The count still ends at 5 and not 6, so
    // a repeated step is not counted again.
    for (ActivationStep step : rivora::allCases<ActivationStep>())
        activation.complete(step);
    EXPECT_EQ(count->text(), QStringLiteral("5/5"));
    EXPECT_EQ(progress->value(), 5);
    EXPECT_TRUE(closing->isVisible());
    EXPECT_EQ(markSymbols(view), QStringList(5, QStringLiteral("checkmark.circle.fill")));
    tarvelo::testing::saveScreenshot(view, QStringLiteral("onboarding-checklist-done"));

    // A reset has to undo all that the view showed: the count, the bar, the closing label and
    // every mark.
    activation.resetChecklist();
    EXPECT_EQ(count->text(), QStringLiteral("0/5"));
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(closing->isVisible());
    EXPECT_EQ(markSymbols(view), QStringList(5, QStringLiteral("circle")));
}

TEST_F(ActivationFixture, TheStepTextsAreThoseOfTheQuickStart)
{
    ActivationChecklistView view(activation);
    QStringList shown;
    // Takes the texts of all labels in the view, so the test does not depend on which label holds
    // a title and which a hint.
    for (QLabel* label : view.findChildren<QLabel*>())
        shown.append(label->text());
    // Each step has a title and a hint. The step itself is not compared here; it tells the reader
    // which row the two texts belong to.
    for (const auto& [step, title, hint] :
         {std::tuple{ActivationStep::startProject, "Open an example or start a project",
                     "Choose a template, explore the example, or create a stage."},
          std::tuple{ActivationStep::addFirstSymbol, "Add your first symbol",
                     "Add an item from the symbol library to make the plot yours."},
          std::tuple{ActivationStep::reviewProductionData, "Review the production data",
                     "Check inputs, monitor mixes, equipment, or notes."},
          std::tuple{ActivationStep::passPreflight, "Pass preflight",
                     "Resolve actionable issues before sharing the document."},
          std::tuple{ActivationStep::exportProject, "Export a production pack",
                     "Save a PDF, image, or CSV that is ready to share."}}) {
        // Looks for the whole text of one label, so a title that is cut short or joined with its
        // hint fails.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(title))) << title;
        EXPECT_TRUE(shown.contains(QString::fromUtf8(hint))) << hint;
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Your first production pack")));
}

struct ChecklistWindowFixture : programtest::EditorWindowFixture {
    // A second preferences object on the settings of the base fixture, made for the coordinator
    // below. It has to be declared before the coordinator, which refers to it.
    std::unique_ptr<Preferences> activationPreferences = settings.make();
    ActivationCoordinator activation{*activationPreferences, AnalyticsConfiguration{},
                                     [](const AnalyticsRequest&, QObject*, auto) {}};
};

TEST_F(ChecklistWindowFixture, TheQuickStartControlPopsUpTheChecklistThatFollowsTheSteps)
{
    window = documents->newDocument(rivora::RivoraProject::newDocument());
    // The editor is given this fixture's coordinator, so a step completed by the test reaches the
    // toolbar and the popup.
    editor = assembleEditor(*window, *preferences, {.inspector = false, .activation = &activation});
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    // Starts the count at zero, whatever opening the document may have completed.
    activation.resetChecklist();
    QToolButton* quickStart = editor->toolbar()->quickStartButton();

    QTest::mouseClick(quickStart, Qt::LeftButton);
    ActivationChecklistView* checklist = nullptr;
    // The checklist is made when the button is clicked, so it is looked for afterwards, among the
    // children of the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        (checklist = window->findChild<ActivationChecklistView*>()) && checklist->isVisible(), 5000);
    auto* count = checklist->findChild<QLabel*>(QStringLiteral("quickStartCount"));
    EXPECT_EQ(count->text(), QStringLiteral("0/5"));

    // A step done while the popup is open shows at once.
    activation.complete(ActivationStep::startProject);
    EXPECT_EQ(count->text(), QStringLiteral("1/5"));
    // The button carries the count as well, so it has to follow the same change as the popup.
    EXPECT_EQ(quickStart->text(), QStringLiteral("Quick Start 1/5"));
    QApplication::processEvents();
    tarvelo::testing::saveScreenshot(*checklist->window(), QStringLiteral("onboarding-checklist-popup"));
}

// ---- Template gallery -----------------------------------------------------------------

void waitForAllThumbnails()
{
    TemplateThumbnailCache& cache = TemplateThumbnailCache::shared();
    // True once every gallery entry has its picture in the cache. A single missing one is enough
    // to keep waiting.
    const auto allCached = [&cache] {
        for (const TemplateGalleryEntry& entry : TemplateGalleryEntry::all())
            if (!cache.cached(entry.id)) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allCached(), 60000);
}

TEST(TemplateGallery, ShowsFiveCardsInOrderWithTheirCountsAndTooltips)
{
    TemplateGalleryView gallery;
    const QList<TemplateGalleryCard*> cards = gallery.cards();
    ASSERT_EQ(cards.size(), 5);
    // The gallery's order: four templates, then the example project. The tests below pick cards by
    // this position.
    const QStringList ids{QStringLiteral("solo_acoustic"), QStringLiteral("power_trio"),
                          QStringLiteral("electronic_duo"), QStringLiteral("five_piece_band"),
                          QStringLiteral("example_project")};
    const QStringList titles{QStringLiteral("Solo Acoustic"), QStringLiteral("Power Trio"),
                             QStringLiteral("Electronic Duo"), QStringLiteral("Five-Piece Band"),
                             QStringLiteral("Example Project")};
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const TemplateGalleryCard& card = *cards[i];
        EXPECT_EQ(card.entry().id, ids[i]);
        EXPECT_EQ(card.text(), titles[i]);
        // Each card counts its own project.
        const rivora::RivoraProject project = card.entry().makeProject();
        // The expected text is worked out from the project the card would open, so changing a
        // template does not break the test, while a card with stale counts does.
        auto* counts = card.findChild<QLabel*>(QStringLiteral("templateCounts"));
        ASSERT_TRUE(counts);
        EXPECT_EQ(
            counts->text(),
            QStringLiteral("%1 symbols · %2 inputs").arg(project.items.size()).arg(project.inputs.size()));
    }
    EXPECT_EQ(cards[1]->toolTip(), QStringLiteral("Create the Power Trio template"));
    EXPECT_EQ(cards[4]->toolTip(), QStringLiteral("Open the example project"));
    // The example is not a template and has no template id, and its tooltip says "Open" where the
    // others say "Create".
    EXPECT_FALSE(cards[4]->entry().templateID.has_value());
    EXPECT_EQ(cards[4]->entry().systemImage, QStringLiteral("sparkles.rectangle.stack"));
    // The counts differ between templates, so a card cannot show another's.
    EXPECT_NE(cards[0]->findChild<QLabel*>(QStringLiteral("templateCounts"))->text(),
              cards[3]->findChild<QLabel*>(QStringLiteral("templateCounts"))->text());
}

TEST(TemplateGallery, FillsInAfterShowingAndASecondOpeningDrawsNothing)
{
    // One cache serves the whole process, so pictures drawn for one gallery are still there for
    // the next.
    TemplateThumbnailCache& cache = TemplateThumbnailCache::shared();
    {
        // This gallery is destroyed at the end of the block, so only the cache can hand its
        // pictures on to the second one.
        TemplateGalleryView gallery;
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery, 60000));
        // Wait for the cache first; the cards take their pictures from it and may get them a
        // moment later, hence the second wait.
        waitForAllThumbnails();
        for (TemplateGalleryCard* card : gallery.cards())
            QTRY_VERIFY_WITH_TIMEOUT(card->thumbnail()->image().has_value(), 60000);
        QApplication::processEvents();
        tarvelo::testing::saveScreenshot(gallery, QStringLiteral("onboarding-template-gallery"));
    }
    const int rendered = cache.renderCount();
    // The counter runs for the whole process. At most five drawings for five entries means that
    // none was drawn twice, even if another test opened a gallery before.
    EXPECT_LE(rendered, 5);

    TemplateGalleryView again;
    // The cached pictures are there before the gallery is even shown.
    for (TemplateGalleryCard* card : again.cards()) {
        ASSERT_TRUE(card->thumbnail()->image().has_value());
        // Equal cache keys mean that both images share the same data, so the card shows the cached
        // picture and not a new drawing that looks alike.
        EXPECT_EQ(card->thumbnail()->image()->cacheKey(), cache.cached(card->entry().id)->cacheKey());
    }
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, 60000));
    QApplication::processEvents();
    // Showing the gallery must not start drawings for pictures it already has.
    EXPECT_EQ(cache.renderCount(), rendered);
}

// The share of pixels whose colour differs by more than a little.
double differingPixels(const QImage& a, const QImage& b)
{
    // Both images must have the same size, as the second is read at the coordinates of the first.
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Adds up the differences of red, green, blue and alpha. Six in each gives 24 and
            // still counts as equal, 25 does not, which leaves room for small differences in
            // smoothing.
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q)) >
                24)
                ++differing;
        }
    // The division is done in double; with whole numbers the share would come out as 0 for
    // anything but a complete difference.
    return double(differing) / (double(a.width()) * a.height());
}

TEST(TemplateGallery, ThumbnailsAreDrawnRightWayUpAtTheirSize)
{
    // A width of half a pixel or a height of zero leaves nothing to draw on, so there is no image.
    EXPECT_FALSE(renderTemplateThumbnail(rivora::RivoraProject::example(), 0.5, 430));
    EXPECT_FALSE(renderTemplateThumbnail(rivora::RivoraProject::example(), 720, 0));
    const std::optional<QImage> image =
        renderTemplateThumbnail(rivora::RivoraTemplate::all().first().project(), 720.4, 429.6);
    ASSERT_TRUE(image);
    // The size is rounded to whole pixels: 720.4 becomes 720 and 429.6 becomes 430.
    EXPECT_EQ(image->size(), QSize(720, 430));
    // The same plot drawn by the renderer straight into a top-left image:
    // a flipped thumbnail would differ from it.
    QImage reference(720, 430, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn over
    // it.
    reference.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read for the comparison.
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Draws into the exact, unrounded rectangle. Using 720 by 430 here would scale the plot
        // slightly differently and move its edges.
        rivora::StageRenderer::draw(rivora::RivoraTemplate::all().first().project(), painter,
                                    QRectF(0, 0, 720.4, 429.6), {}, {},
                                    rivora::RenderCoordinateSystem::topLeft, {});
    }
    const QImage thumbnail = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_LT(differingPixels(thumbnail, reference), 0.01);
    // The counter-check: turned upside down, more than 2 percent of the pixels differ. Without it,
    // a plot that looks the same both ways would pass the line above even when flipped.
    EXPECT_GT(differingPixels(thumbnail.mirrored(false, true), reference), 0.02);
}

// Puts the ids of symbols, layers and inputs into one set, so a single intersects() tells whether
// two projects share any of them.
QSet<QUuid> identifiersOf(const rivora::RivoraProject& project)
{
    QSet<QUuid> ids;
    for (const auto& item : project.items)
        ids.insert(item.id);
    for (const auto& layer : project.layers)
        ids.insert(layer.id);
    for (const auto& input : project.inputs)
        ids.insert(input.id);
    return ids;
}

TEST(TemplateGallery, EveryOpenedCardIsAFreshProject)
{
    TemporarySettings settings;
    auto app = std::make_unique<TarveloApp>(settings.makeAnswered());
    WelcomeWindow& welcome = app->welcomeWindow();
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome, 60000));
    // The entry keeps a project of its own, used here for comparison. An opened document must
    // match it in content but must not share its ids.
    const TemplateGalleryEntry& trio = TemplateGalleryEntry::all()[1];

    QList<QSet<QUuid>> opened;
    // The same card is opened twice, since a project made once and handed out again would look
    // fresh the first time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Opening a project can make the welcome window step aside, so it is shown again for the
        // second round.
        welcome.show();
        auto* templates = welcome.findChild<QPushButton*>(QStringLiteral("templatesButton"));
        ASSERT_TRUE(templates && templates->isEnabled());
        QTest::mouseClick(templates, Qt::LeftButton);
        TemplateGalleryView* gallery = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (gallery = welcome.findChild<TemplateGalleryView*>()) && gallery->isVisible(), 5000);
        // Counted afresh in each round, as the window from the round before is still open.
        const qsizetype before = app->documents().windows().size();
        QTest::mouseClick(gallery->cards()[1], Qt::LeftButton);
        ASSERT_EQ(app->documents().windows().size(), before + 1);
        const rivora::RivoraProject& project = app->documents().windows().last()->document().project();
        EXPECT_EQ(project.items.size(), trio.project.items.size());
        EXPECT_EQ(project.inputs.size(), trio.project.inputs.size());
        const QSet<QUuid> ids = identifiersOf(project);
        // Copying the entry's project as it is would keep its ids, and this check would fail.
        EXPECT_FALSE(ids.intersects(identifiersOf(trio.project)));
        // The creation time is set anew on opening, so it cannot lie before that of the gallery's
        // own project.
        EXPECT_GE(project.metadata.createdAt, trio.project.metadata.createdAt);
        opened.append(ids);
    }
    // The two documents must also differ from each other, and not just from the gallery's project.
    EXPECT_FALSE(opened[0].intersects(opened[1]));
    // Opening a template ticks off the first step of the Quick Start checklist.
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::startProject));
    closeAll(*app);
}

// ---- Empty-stage hint -----------------------------------------------------------------

TEST(EmptyStageHint, ItsButtonsCannotBePressedWhileTheDocumentCannotBeEdited)
{
    // The editable case is needed too: it shows that the clicks below do hit the buttons, so that
    // silence in the read-only case means something.
    for (const bool canEdit : {true, false}) {
        SCOPED_TRACE(canEdit);
        EmptyStageHint hint(canEdit);
        hint.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint, 60000));
        QSignalSpy browse(&hint, &EmptyStageHint::browseSymbolsRequested);
        QSignalSpy choose(&hint, &EmptyStageHint::chooseTemplateRequested);
        QAbstractButton* add = tarvelo::testing::buttonWithText(&hint, QStringLiteral("Add Symbol"));
        QAbstractButton* templates = tarvelo::testing::buttonWithText(&hint, QStringLiteral("Templates"));
        ASSERT_TRUE(add && templates);
        // The buttons stay visible when editing is not possible; they are disabled, not hidden.
        EXPECT_TRUE(add->isVisible() && templates->isVisible());
        EXPECT_EQ(add->isEnabled(), canEdit);
        EXPECT_EQ(templates->isEnabled(), canEdit);
        // Qt ignores a mouse click on a disabled button, so no signal may come out in the
        // read-only case.
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(templates, Qt::LeftButton);
        EXPECT_EQ(browse.count(), canEdit ? 1 : 0);
        EXPECT_EQ(choose.count(), canEdit ? 1 : 0);
        // The panel keeps its width whatever room it is given.
        hint.resize(900, hint.height());
        // The resize to 900 has no effect: the width stays at panelWidth plus 32.
        EXPECT_EQ(hint.width(), EmptyStageHint::panelWidth + 32);
        if (!canEdit)
            tarvelo::testing::saveScreenshot(hint, QStringLiteral("onboarding-empty-stage-hint-read-only"));
    }
}

} // namespace
