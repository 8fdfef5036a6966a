/*
 * Checks the ready-made projects, namely the example and those built from templates, against the
 * rules they share and the exact contents each must have. The shared rules run as parameterised
 * tests over one table of builders, so each test makes its own project. Exact values sit in plain
 * tests further down, which find items by label and follow links back to labels. A build gets new
 * identifiers and the current time, so two builds are compared only after both go through
 * withoutIdentity, which puts fixed values in their place.
 */
#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraTemplate.h>

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

using namespace rivora;

namespace {

// The catalogue's base symbols, the only ones the ready-made projects use.
const QSet<QString> kBaseAssetIDs{
    "tvl.audio.microphone.v1",
    "tvl.audio.wedge.v1",
    "tvl.audio.iem.v1",
    "tvl.backline.guitar-amp.v1",
    "tvl.backline.bass-amp.v1",
    "tvl.instrument.drums.v1",
    "tvl.instrument.keyboard.v1",
    "tvl.instrument.acoustic-guitar.v1",
    "tvl.instrument.electric-guitar.v1",
    "tvl.people.performer.v1",
    "tvl.staging.riser.v1",
    "tvl.utility.di.v1",
    "tvl.utility.power.v1",
    "tvl.staging.stool.v1",
};

// One parameter of the shared tests. It holds a builder instead of a finished project because some
// tests need two separate builds, and the date test has to read the clock just before and just
// after building.
struct ReadyMade {
    // Becomes the last part of the test name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<RivoraProject()> build;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadyMade. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const ReadyMade& r, std::ostream* os)
{
    *os << r.name;
}

// Each row runs through every TEST_P of the suite: five rows and six tests give 30 cases. A new
// template needs a row here to get the shared checks.
const QList<ReadyMade> kReadyMade{
    {"Example", [] { return RivoraProject::example(); }},
    {"SoloAcoustic", [] { return RivoraProject::templateProject(RivoraTemplateID::soloAcoustic); }},
    {"PowerTrio", [] { return RivoraProject::templateProject(RivoraTemplateID::powerTrio); }},
    {"ElectronicDuo", [] { return RivoraProject::templateProject(RivoraTemplateID::electronicDuo); }},
    {"FivePieceBand", [] { return RivoraProject::templateProject(RivoraTemplateID::fivePieceBand); }},
};

// Gathers the identifiers that the objects own, not the links that point at them. Duplicates are
// kept. The null check and the check for identifiers shared between builds see only what is listed
// here, so a new collection in the project must be added too.
QList<QUuid> allIdentifiers(const RivoraProject& p)
{
    QList<QUuid> ids;
    for (const PlotLayer& x : p.layers)
        ids.append(x.id);
    for (const PlotItem& x : p.items)
        ids.append(x.id);
    for (const PlotGroup& x : p.groups)
        ids.append(x.id);
    for (const InputChannel& x : p.inputs)
        ids.append(x.id);
    for (const MonitorMix& x : p.monitorMixes)
        ids.append(x.id);
    for (const EquipmentRequirement& x : p.equipmentRequirements)
        ids.append(x.id);
    for (const ProjectNote& x : p.notes)
        ids.append(x.id);
    return ids;
}

// The project with every identifier replaced by a fixed one derived from its
// position, links rewritten to match, and fixed dates: two builds of the same
// content become equal.
RivoraProject withoutIdentity(RivoraProject p)
{
    // The collection number fills the first field and the index the last byte, so fixed(2, 3)
    // reads 00000002-0000-0000-0000-000000000003. Collections start at 1, which keeps every result
    // different from the null identifier. The index must stay below 256, since 256 would wrap to 0
    // and repeat the first one.
    const auto fixed = [](int collection, qsizetype index) {
        return QUuid(uint(collection), 0, 0, 0, 0, 0, 0, 0, 0, 0, uchar(index));
    };
    // Maps old item identifiers to new ones. It has to be complete before any link is rewritten,
    // and it must be filled while the items still carry their old identifiers.
    QHash<QUuid, QUuid> itemIDs;
    for (qsizetype i = 0; i < p.items.size(); ++i)
        itemIDs.insert(p.items[i].id, fixed(2, i));
    // An absent link stays absent, while a link to an unknown item turns into the null identifier.
    // The two cases therefore still compare as different, and a broken link cannot pass for a good
    // one.
    const auto relink = [&itemIDs](std::optional<QUuid>& link) {
        if (link) link = itemIDs.value(*link, QUuid());
    };
    QHash<QUuid, QUuid> layerIDs;
    for (qsizetype i = 0; i < p.layers.size(); ++i) {
        layerIDs.insert(p.layers[i].id, fixed(1, i));
        p.layers[i].id = fixed(1, i);
    }
    // Groups, groupID and supportItemID are left as they are. The ready-made projects use none of
    // them, which the common structure test checks; a project that did would still differ between
    // builds after this function.
    for (PlotItem& item : p.items) {
        item.id = itemIDs.value(item.id);
        item.layerID = layerIDs.value(item.layerID, QUuid());
    }
    for (qsizetype i = 0; i < p.inputs.size(); ++i) {
        p.inputs[i].id = fixed(3, i);
        relink(p.inputs[i].plotItemID);
    }
    for (qsizetype i = 0; i < p.monitorMixes.size(); ++i) {
        p.monitorMixes[i].id = fixed(4, i);
        relink(p.monitorMixes[i].plotItemID);
    }
    for (qsizetype i = 0; i < p.equipmentRequirements.size(); ++i) {
        p.equipmentRequirements[i].id = fixed(5, i);
        relink(p.equipmentRequirements[i].plotItemID);
    }
    for (qsizetype i = 0; i < p.notes.size(); ++i)
        p.notes[i].id = fixed(6, i);
    // Both dates become invalid QDateTime values, which compare equal, so the moment of building
    // drops out of the comparison.
    p.metadata.createdAt = QDateTime();
    p.metadata.modifiedAt = QDateTime();
    return p;
}

// Holds no state of its own; it only gives the tests access to GetParam().
class ReadyMadeProjects : public testing::TestWithParam<ReadyMade> {};

TEST_P(ReadyMadeProjects, HaveTheCommonStructureAndCurrentDates)
{
    // The clock is read on both sides of the build, so the creation and modification dates can be
    // checked without knowing the exact time: before ≤ created ≤ modified ≤ after.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const RivoraProject p = GetParam().build();
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(p.schemaVersion, 1);
    EXPECT_EQ(p.minimumReaderVersion, 1);
    EXPECT_LE(before, p.metadata.createdAt);
    EXPECT_LE(p.metadata.createdAt, p.metadata.modifiedAt);
    EXPECT_LE(p.metadata.modifiedAt, after);
    EXPECT_EQ(p.metadata.eventDate, std::nullopt);
    EXPECT_EQ(p.metadata.preparedBy, QStringLiteral("Production"));
    EXPECT_EQ(p.metadata.revision, QStringLiteral("1"));

    EXPECT_EQ(p.stage.audienceEdge, AudienceEdge::top);
    EXPECT_EQ(p.stage.gridSpacingMillimeters, 500);
    EXPECT_TRUE(p.stage.showGrid);
    EXPECT_TRUE(p.stage.showDimensions);

    // An ASSERT, because the lines below and the item loop read layers[0], which must not happen
    // on an empty list.
    ASSERT_EQ(p.layers.size(), 1);
    EXPECT_EQ(p.layers[0].name, QStringLiteral("Stage"));
    EXPECT_TRUE(p.layers[0].isVisible);
    EXPECT_FALSE(p.layers[0].isLocked);
    EXPECT_EQ(p.layers[0].zIndex, 0);

    for (const PlotItem& item : p.items) {
        // Puts the item's label into the failure message, since the checks in this loop are the
        // same for all items.
        SCOPED_TRACE(item.label.toStdString());
        EXPECT_EQ(item.layerID, p.layers[0].id);
        EXPECT_FALSE(item.isFlippedHorizontally);
        EXPECT_FALSE(item.isFlippedVertically);
        EXPECT_FALSE(item.isLocked);
        EXPECT_EQ(item.groupID, std::nullopt);
        EXPECT_EQ(item.riserHeightMillimeters, std::nullopt);
        EXPECT_EQ(item.supportItemID, std::nullopt);
        EXPECT_EQ(item.placementHeightMillimeters, std::nullopt);
        EXPECT_EQ(item.style, (PlotItemStyle{std::nullopt, true, 1}));
        EXPECT_TRUE(kBaseAssetIDs.contains(item.assetID)) << item.assetID.toStdString();
    }

    EXPECT_TRUE(p.groups.isEmpty());
    EXPECT_TRUE(p.assetManifest.isEmpty());
    EXPECT_EQ(p.exportSettings, (ExportSettings{PaperSize::a4, true, true, true, true}));
}

// Every input, mix and equipment row names an item of the same project.
TEST_P(ReadyMadeProjects, EveryRowIsLinkedToAnItemOfTheSameProject)
{
    const RivoraProject p = GetParam().build();
    // Collected from this very build: identifiers change with each build, so links can only be
    // resolved inside the project they came from.
    QSet<QUuid> items;
    for (const PlotItem& item : p.items)
        items.insert(item.id);
    // The optional is tested before it is dereferenced, so a row without a link fails the
    // expectation instead of reading an empty optional.
    for (const InputChannel& row : p.inputs)
        EXPECT_TRUE(row.plotItemID && items.contains(*row.plotItemID)) << row.source.toStdString();
    for (const MonitorMix& row : p.monitorMixes)
        EXPECT_TRUE(row.plotItemID && items.contains(*row.plotItemID)) << row.name.toStdString();
    for (const EquipmentRequirement& row : p.equipmentRequirements)
        EXPECT_TRUE(row.plotItemID && items.contains(*row.plotItemID)) << row.item.toStdString();
}

TEST_P(ReadyMadeProjects, PassDocumentValidation)
{
    const RivoraProject p = GetParam().build();
    EXPECT_NO_THROW(DocumentValidation::validate(p));
    // Looks for null identifiers separately, so this holds whatever the validation itself covers.
    const QList<QUuid> ids = allIdentifiers(p);
    EXPECT_FALSE(ids.contains(QUuid()));
}

TEST_P(ReadyMadeProjects, GiveNoPreflightFindings)
{
    // Expects an empty list. Each finding adds its own failure with identifier and title, so one
    // run shows all of them.
    const QList<PreflightIssue> issues = PreflightEngine::inspect(GetParam().build(), kBaseAssetIDs);
    for (const PreflightIssue& issue : issues)
        ADD_FAILURE() << issue.id.toStdString() << ": " << issue.title.toStdString();
}

TEST_P(ReadyMadeProjects, TwoBuildsShareNoIdentifierAndDifferOnlyThere)
{
    const RivoraProject first = GetParam().build();
    const RivoraProject second = GetParam().build();
    const QList<QUuid> firstIDs = allIdentifiers(first);
    const QList<QUuid> secondIDs = allIdentifiers(second);
    // Compares the two builds as whole sets, so an identifier reused in a different collection is
    // caught as well, for instance a layer of one build matching a note of the other.
    EXPECT_FALSE(QSet<QUuid>(firstIDs.cbegin(), firstIDs.cend())
                     .intersects(QSet<QUuid>(secondIDs.cbegin(), secondIDs.cend())));
    // Everything but identifiers and dates must match here, including order, because the fixed
    // identifiers come from list positions.
    EXPECT_EQ(withoutIdentity(first), withoutIdentity(second));
}

TEST_P(ReadyMadeProjects, SurviveTheJsonRoundTrip)
{
    // Not const, because its dates are cut to whole seconds before encoding: 12:00:05.678 becomes
    // 12:00:05.000. Without that step the decoded project would differ from this one by the lost
    // milliseconds.
    RivoraProject p = GetParam().build();
    // The package writes whole seconds.
    for (QDateTime* date : {&p.metadata.createdAt, &p.metadata.modifiedAt})
        *date = QDateTime::fromSecsSinceEpoch(date->toSecsSinceEpoch(), QTimeZone::utc());
    EXPECT_EQ(decodeJsonData<RivoraProject>(encodeJsonData(p, JsonStyle::package), JsonStyle::package), p);
}

INSTANTIATE_TEST_SUITE_P(All, ReadyMadeProjects, testing::ValuesIn(kReadyMade.cbegin(), kReadyMade.cend()),
                         [](const testing::TestParamInfo<ReadyMade>& info) {
                             // Gives names such as
                             // All/ReadyMadeProjects.PassDocumentValidation/PowerTrio instead of a
                             // bare index.
                             return std::string(info.param.name);
                         });

// Expected metadata, stage and content counts of one template.
struct Shape {
    RivoraTemplateID id;
    QString title;
    QString artist;
    QString stageName;
    // In millimetres: 8000 by 6000 is the 8 × 6 m stage that the solo template's summary mentions.
    StageSize stageSize;
    // Five values of the same type filled by position, so swapping two in a row still compiles.
    // The solo row's 6, 2, 1, 2, 1 means six items, two inputs, one mix, two equipment rows and
    // one note.
    qsizetype items, inputs, mixes, equipment, notes;
};

TEST(Templates, HaveTheirOwnTitlesStagesAndContents)
{
    const QList<Shape> shapes{
        {RivoraTemplateID::soloAcoustic,
         QStringLiteral("Solo Acoustic \u2014 Venue Advance"),
         "Artist Name",
         "Main Stage",
         {8000, 6000},
         6,
         2,
         1,
         2,
         1},
        {RivoraTemplateID::powerTrio,
         QStringLiteral("Power Trio \u2014 Festival Stage"),
         "Band Name",
         "Festival Stage",
         {10000, 7000},
         9,
         10,
         3,
         2,
         1},
        {RivoraTemplateID::electronicDuo,
         QStringLiteral("Electronic Duo \u2014 Stereo Playback"),
         "Act Name",
         "Main Stage",
         {10000, 7000},
         9,
         6,
         2,
         2,
         1},
        {RivoraTemplateID::fivePieceBand,
         QStringLiteral("Five-Piece Band \u2014 Festival Main Stage"),
         "Band Name",
         "Main Stage",
         {12000, 8000},
         9,
         11,
         3,
         3,
         2},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(rawValue(s.id).toStdString());
        const RivoraProject p = RivoraProject::templateProject(s.id);
        EXPECT_EQ(p.metadata.title, s.title);
        EXPECT_EQ(p.metadata.artist, s.artist);
        // QString's comparison treats null and empty strings as equal, so either one passes.
        EXPECT_EQ(p.metadata.venue, QString());
        EXPECT_EQ(p.metadata.contactEmail, QString());
        EXPECT_EQ(p.stage.name, s.stageName);
        EXPECT_EQ(p.stage.size, s.stageSize);
        EXPECT_EQ(p.items.size(), s.items);
        EXPECT_EQ(p.inputs.size(), s.inputs);
        EXPECT_EQ(p.monitorMixes.size(), s.mixes);
        EXPECT_EQ(p.equipmentRequirements.size(), s.equipment);
        EXPECT_EQ(p.notes.size(), s.notes);
        // Channels count from 1 without gaps in list order: the trio's ten inputs are channels 1
        // to 10, and inputs[9] is channel 10. Mix numbers follow the same rule.
        for (qsizetype i = 0; i < p.inputs.size(); ++i)
            EXPECT_EQ(p.inputs[i].channel, i + 1);
        for (qsizetype i = 0; i < p.monitorMixes.size(); ++i)
            EXPECT_EQ(p.monitorMixes[i].number, i + 1);
    }
}

// Returns a reference into the project passed in, so that project must outlive the result; don't
// pass a temporary and keep the reference. The first match wins if a label occurs twice. A missing
// label throws, which GoogleTest reports as a failure of the calling test.
const PlotItem& itemLabelled(const RivoraProject& p, const QString& label)
{
    for (const PlotItem& item : p.items)
        if (item.label == label) return item;
    throw std::runtime_error("no item labelled " + label.toStdString());
}

// Resolves a link to the label of its item. An absent link and one that matches no item both give
// an empty string, which then fails the comparison with the expected label.
QString linkedLabel(const RivoraProject& p, const std::optional<QUuid>& link)
{
    for (const PlotItem& item : p.items)
        if (link && item.id == *link) return item.label;
    return {};
}

// Spot checks of values that the counts and shared rules would let through. Rows are picked by
// index, so reordering a template's inputs, mixes or equipment changes what is checked here.
TEST(Templates, KeepTheirParticularValues)
{
    const RivoraProject solo = RivoraProject::templateProject(RivoraTemplateID::soloAcoustic);
    // The kind can't be read off the label: this DI box is of kind power, as is the playback item
    // of the duo.
    EXPECT_EQ(itemLabelled(solo, "ACTIVE DI").kind, PlotItemKind::power);
    EXPECT_EQ(itemLabelled(solo, "ACOUSTIC").assetID, QStringLiteral("tvl.instrument.acoustic-guitar.v1"));
    EXPECT_EQ(linkedLabel(solo, solo.inputs[0].plotItemID), QStringLiteral("ACOUSTIC"));
    EXPECT_EQ(solo.inputs[0].notes, QStringLiteral("Post pedalboard"));
    EXPECT_EQ(solo.notes[0].body,
              QStringLiteral("Please confirm the vocal microphone, DI, wedge, and a clear "
                             "centre-stage performance area."));

    const RivoraProject trio = RivoraProject::templateProject(RivoraTemplateID::powerTrio);
    // A full turn is kept as 360. Normalising it to 0 would look the same on the plot but fail
    // here.
    EXPECT_EQ(itemLabelled(trio, "DRUMS").rotationDegrees, 360);
    EXPECT_EQ(itemLabelled(trio, "MIX 3").position, (StagePoint{0, 650}));
    EXPECT_EQ(trio.equipmentRequirements[0].notes, QStringLiteral("Minimum 2 \u00D7 2 m"));
    EXPECT_EQ(linkedLabel(trio, trio.monitorMixes[2].plotItemID), QStringLiteral("MIX 3"));
    EXPECT_EQ(linkedLabel(trio, trio.inputs[9].plotItemID), QStringLiteral("GUITAR VOCAL"));

    const RivoraProject duo = RivoraProject::templateProject(RivoraTemplateID::electronicDuo);
    EXPECT_EQ(itemLabelled(duo, "PLAYBACK L/R").kind, PlotItemKind::power);
    EXPECT_EQ(itemLabelled(duo, "KEYS").rotationDegrees, 360);
    EXPECT_EQ(itemLabelled(duo, "IEM 1").assetID, itemLabelled(duo, "IEM 2").assetID);
    EXPECT_EQ(linkedLabel(duo, duo.inputs[1].plotItemID), QStringLiteral("PLAYBACK L/R"));
    EXPECT_EQ(linkedLabel(duo, duo.inputs[3].plotItemID), QStringLiteral("KEYS"));
    EXPECT_EQ(duo.monitorMixes[1].outputPatch, QStringLiteral("Out 3/4"));
    EXPECT_EQ(linkedLabel(duo, duo.equipmentRequirements[1].plotItemID), QStringLiteral("CLEAN POWER"));
}

TEST(ExampleProject, HoldsTheFivePieceBandPlot)
{
    const RivoraProject p = RivoraProject::example();
    EXPECT_EQ(p.metadata.title, QStringLiteral("Example \u2014 Festival Main Stage"));
    EXPECT_EQ(p.metadata.artist, QStringLiteral("The Example Band"));
    EXPECT_EQ(p.metadata.venue, QStringLiteral("Summer Arena"));
    EXPECT_TRUE(p.metadata.contactEmail.endsWith(QStringLiteral("@example.com")));
    EXPECT_EQ(p.stage.name, QStringLiteral("Main Stage"));
    EXPECT_EQ(p.stage.size, (StageSize{12000, 8000}));

    // These sizes are asserted before the fixed indexes below are used, so a shorter list ends the
    // test instead of being read past its end.
    ASSERT_EQ(p.items.size(), 9);
    ASSERT_EQ(p.inputs.size(), 11);
    ASSERT_EQ(p.monitorMixes.size(), 3);
    ASSERT_EQ(p.equipmentRequirements.size(), 3);
    ASSERT_EQ(p.notes.size(), 2);

    const QStringList labels{"DRUMS", "BASS AMP", "GUITAR AMP", "KEYS",       "LEAD VOCAL",
                             "MIX 1", "MIX 2",    "MIX 3",      "CLEAN POWER"};
    // Pins the item order as well as the labels. The indexes below depend on it: 0 is DRUMS, 3 is
    // KEYS, 5 is MIX 1, 7 is MIX 3 and 8 is CLEAN POWER.
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_EQ(p.items[i].label, labels[i]);
    EXPECT_EQ(p.items[0].rotationDegrees, 360);
    EXPECT_EQ(p.items[3].rotationDegrees, 360);
    // The first and third mix mirror each other around 180 degrees: 180 + 12 = 192 and 180 − 12 =
    // 168.
    EXPECT_EQ(p.items[5].rotationDegrees, 192);
    EXPECT_EQ(p.items[7].rotationDegrees, 168);
    EXPECT_EQ(p.items[1].size, (StageSize{1000, 850}));
    EXPECT_EQ(p.items[8].position, (StagePoint{-5100, -100}));

    // Rows link to the items the production lists name.
    const QStringList inputLinks{"DRUMS",    "DRUMS",      "DRUMS", "DRUMS", "DRUMS",     "DRUMS",
                                 "BASS AMP", "GUITAR AMP", "KEYS",  "KEYS",  "LEAD VOCAL"};
    // One expected label per input, so several channels may share an item: channels 1 to 6 lead to
    // DRUMS, 9 and 10 to KEYS. The index is printed on failure because the labels repeat.
    for (qsizetype i = 0; i < inputLinks.size(); ++i) {
        EXPECT_EQ(p.inputs[i].channel, i + 1);
        EXPECT_EQ(linkedLabel(p, p.inputs[i].plotItemID), inputLinks[i]) << i;
    }
    EXPECT_EQ(p.inputs[6].source, QStringLiteral("Bass"));
    EXPECT_TRUE(p.inputs[6].phantomPower);
    EXPECT_EQ(p.inputs[6].notes, QStringLiteral("Pre-EQ"));
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(p.monitorMixes[i].number, i + 1);
        EXPECT_EQ(linkedLabel(p, p.monitorMixes[i].plotItemID), QStringLiteral("MIX %1").arg(i + 1));
    }
    EXPECT_EQ(linkedLabel(p, p.equipmentRequirements[0].plotItemID), QStringLiteral("KEYS"));
    EXPECT_EQ(linkedLabel(p, p.equipmentRequirements[1].plotItemID), QStringLiteral("DRUMS"));
    EXPECT_EQ(linkedLabel(p, p.equipmentRequirements[2].plotItemID), QStringLiteral("CLEAN POWER"));
    EXPECT_EQ(p.equipmentRequirements[1].notes, QStringLiteral("Minimum 2 \u00D7 2 m"));
    EXPECT_EQ(p.notes[1].title, QStringLiteral("Soundcheck"));
}

// The example and this template must stay in step: a change to the stage, items or rows of one has
// to show up in the other.
TEST(FivePieceBandTemplate, IsTheExampleWithOnlyItsIdentifyingMetadataReplaced)
{
    const RivoraProject example = RivoraProject::example();
    const RivoraProject band = RivoraProject::templateProject(RivoraTemplateID::fivePieceBand);
    EXPECT_EQ(band.metadata.title, QStringLiteral("Five-Piece Band \u2014 Festival Main Stage"));
    EXPECT_EQ(band.metadata.artist, QStringLiteral("Band Name"));
    EXPECT_TRUE(band.metadata.venue.isEmpty());
    EXPECT_TRUE(band.metadata.contactEmail.isEmpty());
    EXPECT_EQ(band.metadata.preparedBy, QStringLiteral("Production"));
    EXPECT_EQ(band.metadata.revision, example.metadata.revision);
    EXPECT_EQ(band.metadata.eventDate, example.metadata.eventDate);

    // Copies just the four replaced fields back from the example, then compares whole projects.
    // Any other difference, in metadata or content, makes the last check fail.
    RivoraProject retitled = withoutIdentity(band);
    const ProjectMetadata original = withoutIdentity(example).metadata;
    retitled.metadata.title = original.title;
    retitled.metadata.artist = original.artist;
    retitled.metadata.venue = original.venue;
    retitled.metadata.contactEmail = original.contactEmail;
    EXPECT_EQ(retitled, withoutIdentity(example));
}

TEST(TemplateList, HoldsEveryTemplateOnceBuiltAndMatchesAFreshBuild)
{
    const QList<RivoraTemplate>& first = RivoraTemplate::all();
    ASSERT_EQ(first.size(), 4);
    const QList<RivoraTemplateID> order = allCases<RivoraTemplateID>();
    EXPECT_EQ(order,
              (QList<RivoraTemplateID>{RivoraTemplateID::soloAcoustic, RivoraTemplateID::powerTrio,
                                       RivoraTemplateID::electronicDuo, RivoraTemplateID::fivePieceBand}));
    // Reads the list a second time. A rebuild would bring new identifiers, so equal projects below
    // show that both reads give the same built list.
    const QList<RivoraTemplate> copy = RivoraTemplate::all();
    for (qsizetype i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(rawValue(order[i]).toStdString());
        EXPECT_EQ(first[i].id(), order[i]);
        // Later reads see the same projects, identifiers and dates included.
        EXPECT_EQ(copy[i].project(), first[i].project());
        // A direct build has to be a new project with the same content: its first item's
        // identifier differs from the listed one, yet both are equal once identity is removed.
        const RivoraProject fresh = RivoraProject::templateProject(order[i]);
        EXPECT_NE(fresh.items.first().id, first[i].project().items.first().id);
        EXPECT_EQ(withoutIdentity(fresh), withoutIdentity(first[i].project()));
    }
}

TEST(TemplateIdentifiers, RawValuesTextsAndCoding)
{
    // Expected texts for one identifier. The raw value is also its JSON form, so changing it would
    // change how encoded templates read.
    struct Row {
        RivoraTemplateID id;
        const char* raw;
        QString title;
        QString summary;
        QString image;
    };
    const QList<Row> rows{
        {RivoraTemplateID::soloAcoustic, "solo_acoustic", "Solo Acoustic",
         QStringLiteral("Vocal, acoustic guitar, DI, wedge, inputs, and a compact 8 \u00D7 6 m stage."),
         "music.mic"},
        {RivoraTemplateID::powerTrio, "power_trio", "Power Trio",
         "Drums, bass, guitar, three mixes, and a practical festival input list.", "guitars"},
        {RivoraTemplateID::electronicDuo, "electronic_duo", "Electronic Duo",
         "Stereo playback, two performers, IEMs, vocal inputs, and clean power.", "waveform.path.ecg"},
        {RivoraTemplateID::fivePieceBand, "five_piece_band", "Five-Piece Band",
         "A complete festival-ready plot with 11 inputs, three mixes, and production notes.",
         "person.3.fill"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(rawValue(row.id), QLatin1String(row.raw));
        EXPECT_EQ(fromRawValue<RivoraTemplateID>(QLatin1String(row.raw)), row.id);
        EXPECT_EQ(title(row.id), row.title);
        EXPECT_EQ(summary(row.id), row.summary);
        EXPECT_EQ(systemImage(row.id), row.image);
        EXPECT_EQ(encodeJson(row.id), QJsonValue(QLatin1String(row.raw)));
        // The identifier must hash like its raw string under the same seed; 7 is just a seed
        // shared by both sides.
        EXPECT_EQ(qHash(row.id, 7), qHash(QString::fromLatin1(row.raw), 7));
    }
    // Near misses that must give no value: matching is exact, with no folding of case, no space in
    // place of the underscore and no default for empty text.
    for (const char* text : {"Power_trio", "power trio", "", "POWER_TRIO"})
        EXPECT_EQ(fromRawValue<RivoraTemplateID>(QLatin1String(text)), std::nullopt) << text;

    EXPECT_EQ(decodeJson<RivoraTemplateID>(QJsonValue(QStringLiteral("five_piece_band"))),
              RivoraTemplateID::fivePieceBand);
    // Decoding must throw for a well-formed string that names no template. ADD_FAILURE is reached
    // only if nothing was thrown, and an exception of another type escapes the catch and fails the
    // test too.
    try {
        decodeJson<RivoraTemplateID>(QJsonValue(QStringLiteral("four_piece_band")));
        ADD_FAILURE() << "decoding an unknown template succeeded";
    } catch (const JsonCodingError& error) {
        EXPECT_EQ(error.kind(), JsonCodingError::Kind::dataCorrupted);
    }
}

} // namespace
