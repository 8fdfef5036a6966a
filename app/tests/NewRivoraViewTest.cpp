/*
 * Checks the sheet for a new project, from typed keys to the project it hands out. The tests type
 * into fields found by object name and read the result from the project carried by the created
 * signal, or from the settings the sheet builds. Lengths are entered in metres and stored in
 * millimetres. The rules for trimming and fallback texts are tested on the plain settings, with no
 * widget involved.
 */
#include "ProgramTestSupport.h"

#include "shell/NewRivoraView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using tarvelo::NewRivoraView;

namespace {

struct SheetFixture {
    // The first argument ends up as the stage's showGrid and the second as the paper size for
    // export, as the test of the untouched sheet shows.
    NewRivoraView sheet{true, rivora::PaperSize::a4};

    // A fixed locale makes "12.5" mean the same on every machine; under a locale with a decimal
    // comma it could be refused.
    SheetFixture() { sheet.setLocale(QLocale::c()); }

    // Gives null if the sheet has no line edit of that object name.
    QLineEdit* field(const char* name) { return sheet.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* create() { return sheet.findChild<QPushButton*>(QStringLiteral("createButton")); }
    // Replaces the text of a field by key events, so the sheet reacts as it does to a user.
    void type(const char* name, const QString& text)
    {
        QLineEdit* edit = field(name);
        edit->selectAll();
        // Needed for an empty text: typing nothing sends no keys, so the old number would stay in
        // the field and the case "12" by "" would pass as valid.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

// Width and depth in metres, as typed, and whether the sheet should accept the pair.
struct DimensionCase {
    const char* width;
    const char* depth;
    bool valid;
};

class SheetDimensions : public ::testing::TestWithParam<DimensionCase> {};

TEST_P(SheetDimensions, EnableCreateOnlyForNumbersFromOneToOneHundredMetres)
{
    SheetFixture f;
    f.type("widthField", QString::fromLatin1(GetParam().width));
    f.type("depthField", QString::fromLatin1(GetParam().depth));
    EXPECT_EQ(f.create()->isEnabled(), GetParam().valid) << GetParam().width << " x " << GetParam().depth;
    // The button and the sheet's own answer have to agree, since one shows the rule and the other
    // reports it.
    EXPECT_EQ(f.sheet.hasValidDimensions(), GetParam().valid);
}

// Both limits belong to the range: 1 and 100 pass, 0.9 and 100.5 do not. "inf" and "nan" are words
// that number parsers may accept, and 1e400 is beyond what a double can hold, so a plain range
// check on the parsed value has to deal with them too.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SheetDimensions,
    ::testing::Values(DimensionCase{"12", "8", true}, DimensionCase{"1", "100", true},
                      DimensionCase{"0.9", "8", false}, DimensionCase{"12", "100.5", false},
                      DimensionCase{"0", "8", false}, DimensionCase{"-5", "8", false},
                      DimensionCase{"twelve", "8", false}, DimensionCase{"12", "", false},
                      DimensionCase{"inf", "8", false}, DimensionCase{"nan", "8", false},
                      DimensionCase{"1e400", "8", false}, DimensionCase{"12.5", "7.25", true}));

TEST(NewRivoraView, AcceptedUnchangedGivesTheBlankStageWithTheStoredDefaults)
{
    NewRivoraView sheet(false, rivora::PaperSize::letter);
    QSignalSpy created(&sheet, &NewRivoraView::created);
    // Nothing was typed, so the project shows the defaults alone.
    sheet.create();
    // Has to stop the test on failure, since the next line reads the first signal.
    ASSERT_EQ(created.count(), 1);
    const auto project = created.at(0).at(0).value<rivora::RivoraProject>();
    EXPECT_EQ(project.metadata.title, QStringLiteral("Untitled Stage Plot"));
    EXPECT_TRUE(project.metadata.artist.isEmpty());
    EXPECT_EQ(project.stage.name, QStringLiteral("Main Stage"));
    // The default width of 12 m is stored as 12 * 1000 = 12000 millimetres, and the depth of 8 m
    // as 8000.
    EXPECT_EQ(project.stage.size.width, 12000);
    EXPECT_EQ(project.stage.size.height, 8000);
    EXPECT_EQ(project.stage.audienceEdge, rivora::AudienceEdge::top);
    EXPECT_EQ(project.stage.gridSpacingMillimeters, 500);
    EXPECT_TRUE(project.stage.showDimensions);
    EXPECT_FALSE(project.stage.showGrid);
    EXPECT_EQ(project.exportSettings.paperSize, rivora::PaperSize::letter);
    EXPECT_EQ(project.layers.size(), 1);
}

TEST(NewRivoraView, TrimsTextsAndFallsBackForEmptyTitleAndStage)
{
    tarvelo::NewProjectSettings settings;
    // Spaces alone count as empty once trimmed, so the title falls back just as the empty stage
    // name does.
    settings.projectTitle = QStringLiteral("   ");
    settings.artist = QStringLiteral("\n The Band \t");
    settings.stageName = QString();
    settings.widthMeters = 12.5;
    settings.audienceEdge = rivora::AudienceEdge::left;
    rivora::RivoraProject project = settings.makeProject(true, rivora::PaperSize::a4);
    EXPECT_EQ(project.metadata.title, QStringLiteral("Untitled Stage Plot"));
    EXPECT_EQ(project.metadata.artist, QStringLiteral("The Band"));
    EXPECT_EQ(project.stage.name, QStringLiteral("Main Stage"));
    // The fraction survives the change of unit: 12.5 m gives 12500 mm.
    EXPECT_EQ(project.stage.size.width, 12500);
    EXPECT_EQ(project.stage.audienceEdge, rivora::AudienceEdge::left);
    EXPECT_TRUE(project.stage.showGrid);

    // The same settings are used again, now with a title that has something left after trimming.
    settings.projectTitle = QStringLiteral("  Summer Tour \n");
    project = settings.makeProject(true, rivora::PaperSize::a4);
    EXPECT_EQ(project.metadata.title, QStringLiteral("Summer Tour"));
}

TEST(NewRivoraView, ListsTheAudienceSidesTopBottomLeftRight)
{
    SheetFixture f;
    auto* picker = f.sheet.findChild<QComboBox*>(QStringLiteral("audienceSidePicker"));
    ASSERT_NE(picker, nullptr);
    const QStringList expected{QStringLiteral("Top of plot"), QStringLiteral("Bottom of plot"),
                               QStringLiteral("Left of plot"), QStringLiteral("Right of plot")};
    ASSERT_EQ(picker->count(), expected.size());
    for (int i = 0; i < picker->count(); ++i)
        EXPECT_EQ(picker->itemText(i), expected[i]);
    // The index stands for a side by its place in the list, so a new order of the texts without
    // the same change in the mapping would pick the wrong side.
    picker->setCurrentIndex(1);
    EXPECT_EQ(f.sheet.settings().audienceEdge, rivora::AudienceEdge::bottom);
}

TEST(NewRivoraView, KeysReturnCreatesAndEscapeCancels)
{
    {
        // Each block has a sheet of its own, as Return and Escape both end the one they are used
        // on.
        SheetFixture f;
        f.sheet.show();
        QSignalSpy created(&f.sheet, &NewRivoraView::created);
        QSignalSpy cancelled(&f.sheet, &NewRivoraView::cancelled);
        f.type("projectTitleField", QStringLiteral("Club Night"));
        auto* hint = f.sheet.findChild<QLabel*>(QStringLiteral("dimensionHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible()); // shown even while the dimensions are valid
        EXPECT_EQ(hint->text(), QStringLiteral("Stage dimensions must be between 1 m and 100 m."));
        tarvelo::testing::saveScreenshot(f.sheet, QStringLiteral("new-project-sheet"));
        // The key goes to a text field and not to the button, so Return has to create from
        // anywhere the user may be typing.
        QTest::keyClick(f.field("projectTitleField"), Qt::Key_Return);
        ASSERT_EQ(created.count(), 1);
        EXPECT_EQ(created.at(0).at(0).value<rivora::RivoraProject>().metadata.title,
                  QStringLiteral("Club Night"));
        EXPECT_EQ(cancelled.count(), 0);
    }
    {
        SheetFixture f;
        f.sheet.show();
        QSignalSpy created(&f.sheet, &NewRivoraView::created);
        // Half a metre is under the limit of 1 m, which turns the create button off.
        f.type("widthField", QStringLiteral("0.5"));
        QTest::keyClick(f.field("widthField"), Qt::Key_Return); // disabled: nothing happens
        EXPECT_EQ(created.count(), 0);
        EXPECT_TRUE(f.sheet.isVisible());
        QSignalSpy cancelled(&f.sheet, &NewRivoraView::cancelled);
        QTest::keyClick(f.field("widthField"), Qt::Key_Escape);
        // Escape works although the dimensions are invalid, and it closes the sheet without making
        // a project.
        EXPECT_EQ(cancelled.count(), 1);
        EXPECT_EQ(created.count(), 0);
        EXPECT_FALSE(f.sheet.isVisible());
    }
}

} // namespace
