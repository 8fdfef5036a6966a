/*
 * Checks how version text is parsed and ordered, and what the update check builds on it. An
 * offered manifest is compared with the installed version first by version and then by build
 * number, and its minimum system version is compared with the running system's. The last tests
 * cover reading the installed version from a property map and deciding when the next check is due.
 * Each case builds its own values, so the tests share no state and can run in any order.
 */
#include <RivoraUpdate/SemanticVersion.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <gtest/gtest.h>

using namespace rivora;

namespace {

SemanticVersion version(const char* text)
{
    // Text that fails to parse is reported and the test goes on with a default version.
    // ASSERT_TRUE would not compile here, because it returns without a value.
    const std::optional<SemanticVersion> parsed = SemanticVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SemanticVersion{});
}

UpdateManifest manifest(const char* versionText, qint64 build, const char* minimumSystem = "14.0")
{
    // Sets just the fields these tests vary. It never passes through the decoder, so texts the
    // decoder would refuse, such as a minimum system of "x", can be tried too.
    UpdateManifest m;
    m.version = QString::fromUtf8(versionText);
    m.build = build;
    m.minimumSystemVersion = QString::fromUtf8(minimumSystem);
    return m;
}

} // namespace

TEST(SemanticVersionTest, ParsesCoresAndIdentifiers)
{
    using Id = SemanticVersion::Identifier;
    struct Case {
        const char* text;
        QList<qint64> core;
        QList<Id> prerelease;
    };
    // Trailing zeros of the core are dropped, but one number stays: 1.4.0 gives {1, 4} and 0.0.0
    // gives {0}, while the inner zero of 1.0.1 is kept. The first hyphen starts the prerelease and
    // later ones belong to it, so rc-1 is one text and "1.0--5" holds the number -5. Identifiers
    // made of digits become numbers, which turns 007 into 7.
    const Case cases[] = {
        {" v2 ", {2}, {}},
        {"V1.4.0", {1, 4}, {}},
        {"0.0.0", {0}, {}},
        {"1.0.1", {1, 0, 1}, {}},
        {"1.2.3+build.7", {1, 2, 3}, {}},
        {"1.2.3-rc.1+exp", {1, 2, 3}, {Id(QStringLiteral("rc")), Id(qint64(1))}},
        {"1.2.3-rc-1", {1, 2, 3}, {Id(QStringLiteral("rc-1"))}},
        {"1.0-007", {1}, {Id(qint64(7))}},
        {"1.0--5", {1}, {Id(qint64(-5))}},
        {"1.0-\xce\xb2\xce\xb7\xcf\x84\xce\xb1",
         {1},
         {Id(QString::fromUtf8("\xce\xb2\xce\xb7\xcf\x84\xce\xb1"))}},
        {"007.1", {7, 1}, {}},
    };
    for (const Case& c : cases) {
        const SemanticVersion v = version(c.text);
        EXPECT_EQ(v.core, c.core) << c.text;
        EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
    }
}

TEST(SemanticVersionTest, RefusesMalformedText)
{
    // One leading v is allowed, not two, and no part between dots may be empty. The twenty nines
    // do not fit a qint64 and must be refused, not wrapped. Build metadata is checked for its
    // characters even though its value is dropped.
    const char* refused[] = {
        "",        "v",           "vv1",     "1..2",        ".1",         "1.",
        "1.x",     "-1",          "1.0-",    "1.0-beta..1", "1.0-beta_1", "99999999999999999999",
        "1.0+a/b", "1.0+../../x", "1.0+a?b", "1.0+a b",
    };
    for (const char* text : refused)
        EXPECT_FALSE(SemanticVersion::parse(QString::fromUtf8(text))) << text;
    // Build metadata of the allowed characters is still ignored.
    EXPECT_EQ(version("1.0+exp.sha-5114f85"), version("1.0"));
}

TEST(SemanticVersionTest, OrdersReleasesAndPrereleases)
{
    // Ascending order. A prerelease comes before its release, a shorter list before a longer one
    // that begins the same, and beta.2 before beta.11 because numbers compare by value.
    const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    // Only neighbours are compared, in both directions, so a new entry has to go in at its sorted
    // place.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_LT(version(chain[i]), version(chain[i + 1])) << chain[i];
        EXPECT_FALSE(version(chain[i + 1]) < version(chain[i])) << chain[i];
    }
    EXPECT_LT(version("1.9"), version("1.10"));
    // Equal versions must also not be less than each other, or the order would contradict
    // equality.
    EXPECT_EQ(version("1.2"), version("1.2.0"));
    EXPECT_FALSE(version("1.2") < version("1.2.0"));
    EXPECT_FALSE(version("1.2.0") < version("1.2"));
    EXPECT_LT(version("1.0-9"), version("1.0-a")); // a number precedes a text
    EXPECT_LT(version("1.0-9"), version("1.0-10"));
}

TEST(SemanticVersionTest, EqualityFollowsCanonicalEquivalence)
{
    // "é" composed (U+00E9) and decomposed (e + U+0301).
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The last two rows guard against too loose a match: a missing accent and an additional
    // identifier both make a different version.
    const Case cases[] = {
        {"1.0-\xc3\xa9", "1.0-e\xcc\x81", true},
        {"2.0-rc.\xc3\xa9t\xc3\xa9", "2.0-rc.e\xcc\x81te\xcc\x81", true},
        {"1.0-\xc3\xa9", "1.0-e", false},
        {"1.0-\xc3\xa9", "1.0-\xc3\xa9.1", false},
    };
    for (const Case& c : cases) {
        const SemanticVersion a = version(c.a);
        const SemanticVersion b = version(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(b == a, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(a != b, !c.equal) << c.a << " vs " << c.b;
        // Exactly one of less, equal and greater holds.
        EXPECT_EQ(int(a < b) + int(a == b) + int(b < a), 1) << c.a << " vs " << c.b;
    }

    // A release that differs from the installed one only in the form of its
    // accents is the same version, so the build number decides.
    const InstalledAppVersion installed{QString::fromUtf8("1.0-e\xcc\x81"), 10};
    // The versions tie, so build 11 beats the installed 10, while an equal build is no update.
    EXPECT_TRUE(UpdateVersionComparator::isUpdateAvailable(manifest("1.0-\xc3\xa9", 11), installed));
    EXPECT_FALSE(UpdateVersionComparator::isUpdateAvailable(manifest("1.0-\xc3\xa9", 10), installed));
}

TEST(UpdateVersionComparatorTest, ComparesVersionsThenBuilds)
{
    struct Case {
        const char* installed;
        qint64 installedBuild;
        const char* offered;
        qint64 offeredBuild;
        bool available;
    };
    // The build counts only when the versions tie: 2.0 with build 99 does not replace 2.1, and 2.0
    // with build 1 does replace 1.9 with build 50. An installed version that cannot be parsed
    // leaves the decision to the builds alone, so "junk" with build 3 is offered build 4 but with
    // build 4 is not.
    const Case cases[] = {
        {"2.0", 10, "2.0.0", 11, true}, {"2.0", 10, "2.0.0", 10, false}, {"2.1", 1, "2.0", 99, false},
        {"1.9", 50, "2.0", 1, true},    {"junk", 3, "2.0", 4, true},     {"junk", 4, "2.0", 4, false},
    };
    for (const Case& c : cases) {
        const InstalledAppVersion installed{QString::fromUtf8(c.installed), c.installedBuild};
        EXPECT_EQ(UpdateVersionComparator::isUpdateAvailable(manifest(c.offered, c.offeredBuild), installed),
                  c.available)
            << c.installed << " vs " << c.offered;
    }
}

TEST(UpdateVersionComparatorTest, ChecksTheMinimumSystemVersion)
{
    // The minimum itself is enough; a later minor or patch number passes as well.
    EXPECT_TRUE(UpdateVersionComparator::isCompatibleWithSystem(manifest("1.0", 1, "14.0"), {14, 0, 0}));
    EXPECT_TRUE(UpdateVersionComparator::isCompatibleWithSystem(manifest("1.0", 1, "14.0"), {14, 4, 1}));
    EXPECT_FALSE(UpdateVersionComparator::isCompatibleWithSystem(manifest("1.0", 1, "14.0"), {13, 6, 9}));
    // A minimum that cannot be parsed counts as not met, however new the system is.
    EXPECT_FALSE(UpdateVersionComparator::isCompatibleWithSystem(manifest("1.0", 1, "x"), {20, 0, 0}));
}

TEST(InstalledAppVersionTest, ReadsVersionAndBuild)
{
    // An invalid QVariant leaves its key out of the map, which is how a case asks for a missing
    // entry.
    const auto info = [](QVariant version, QVariant build) {
        QVariantMap map;
        if (version.isValid()) map.insert(QStringLiteral("CFBundleShortVersionString"), version);
        if (build.isValid()) map.insert(QStringLiteral("CFBundleVersion"), build);
        return map;
    };
    EXPECT_EQ(InstalledAppVersion::fromInfo(info(QStringLiteral("2.1"), 42)),
              (InstalledAppVersion{QStringLiteral("2.1"), 42}));
    // The build may be a number or text holding a whole number; "1.0" below is neither.
    EXPECT_EQ(InstalledAppVersion::fromInfo(info(QStringLiteral("2.1"), QStringLiteral("57"))),
              (InstalledAppVersion{QStringLiteral("2.1"), 57}));
    EXPECT_FALSE(InstalledAppVersion::fromInfo(info(QStringLiteral("2.1"), QStringLiteral("1.0"))));
    EXPECT_FALSE(InstalledAppVersion::fromInfo(info(QStringLiteral("2.1"), QVariant())));
    // A version stored as a number is refused, not converted to text.
    EXPECT_FALSE(InstalledAppVersion::fromInfo(info(2.1, 3)));
    EXPECT_EQ((InstalledAppVersion{QStringLiteral("2.1"), 57}).displayName(), QStringLiteral("2.1 (57)"));
    // The actual values depend on the build, so only their form is checked.
    EXPECT_TRUE(SemanticVersion::parse(InstalledAppVersion::current().version));
    EXPECT_GE(InstalledAppVersion::current().build, 1);
}

TEST(UpdateCheckScheduleTest, IsDueOncePerInterval)
{
    // A fixed time keeps the results independent of the real clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const double day = UpdateCheckSchedule::dailyInterval;
    struct Case {
        bool enabled;
        std::optional<qint64> secondsAgo;
        bool due;
        std::optional<double> delay;
    };
    // One second short of the 86400 second interval gives a delay of 1; from the full interval on
    // it is 0. A last check in the future, here by an hour, is due at once instead of waiting for
    // the clock to catch up. With checks disabled there is no delay at all, which differs from a
    // delay of 0.
    const Case cases[] = {
        {true, std::nullopt, true, 0.0},
        {true, 86399, false, 1.0},
        {true, 86400, true, 0.0},
        {true, 90000, true, 0.0},
        {true, -3600, true, 0.0},
        {false, 86400, false, std::nullopt},
        {false, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<QDateTime> last;
        // Negated to go back in time, so -3600 puts the last check an hour after now.
        if (c.secondsAgo) last = now.addSecs(-*c.secondsAgo);
        EXPECT_EQ(UpdateCheckSchedule::isDue(c.enabled, last, now, day), c.due);
        EXPECT_EQ(UpdateCheckSchedule::delayUntilNextCheck(c.enabled, last, now, day), c.delay);
    }
}
