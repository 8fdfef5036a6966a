/*
 * Checks how validProjectURLs reduces a list of URLs to usable project paths in input order. A
 * table of cases covers limit, extension, path form and scheme with a path test that accepts
 * everything, so an entry missing there was dropped for its URL or the limit. A second test
 * refuses one path to see when the path test is called, and the last runs the default path test on
 * real files in a temporary directory.
 */
#include <RivoraDocument/RecentProjectResolver.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rivora;

namespace {

// fromLocalFile() takes the path literally, so a percent-encoded URL has to be built with QUrl
// instead, as one case below does.
QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// toLocalFile() is empty for a URL that is not local, so an https URL that slipped through would
// show up as an extra empty entry.
QStringList paths(const QList<QUrl>& urls)
{
    QStringList result;
    for (const QUrl& url : urls)
        result.append(url.toLocalFile());
    return result;
}

} // namespace

TEST(RecentProjectResolverTest, FiltersByTheTableOfCases)
{
    struct Case {
        const char* name;
        QList<QUrl> urls;
        qsizetype limit;
        QStringList expected;
    };
    const Case cases[] = {
        {"limit zero", {file(QStringLiteral("/a.tarvelo"))}, 0, {}},
        {"negative limit", {file(QStringLiteral("/a.tarvelo"))}, -3, {}},
        {"letter case of the extension",
         {file(QStringLiteral("/A.TARVELO")), file(QStringLiteral("/b.Tarvelo")),
          file(QStringLiteral("/c.tarvelo"))},
         6,
         {QStringLiteral("/A.TARVELO"), QStringLiteral("/b.Tarvelo"), QStringLiteral("/c.tarvelo")}},
        {"other extensions and none",
         {file(QStringLiteral("/a.pdf")), file(QStringLiteral("/tarvelo")),
          file(QStringLiteral("/a.tarvelo.zip")), file(QStringLiteral("/d.tarvelo"))},
         6,
         {QStringLiteral("/d.tarvelo")}},
        {"dot segments and percent-encoding name one path",
         {file(QStringLiteral("/shows/x/../My Show.tarvelo")),
          QUrl(QStringLiteral("file:///shows/./My%20Show.tarvelo")),
          file(QStringLiteral("/shows/My Show.tarvelo"))},
         6,
         {QStringLiteral("/shows/My Show.tarvelo")}},
        {"other schemes",
         {QUrl(QStringLiteral("https://example.org/a.tarvelo")), file(QStringLiteral("/e.tarvelo"))},
         6,
         {QStringLiteral("/e.tarvelo")}},
    };
    for (const Case& c : cases) {
        // Counts calls of the path test, since a limit of 0 or -3 must return before it looks at a
        // path.
        int tests = 0;
        const QList<QUrl> result = RecentProjectResolver::validProjectURLs(c.urls, c.limit, [&](const QUrl&) {
            ++tests;
            return true;
        });
        EXPECT_EQ(paths(result), c.expected) << c.name;
        if (c.limit < 1) {
            EXPECT_EQ(tests, 0) << c.name;
        }
    }
}

TEST(RecentProjectResolverTest, TestsEachPathOnceAndNothingPastTheLimit)
{
    QList<QUrl> urls;
    for (int i = 0; i < 7; ++i)
        urls.append(file(QStringLiteral("/p%1.tarvelo").arg(i)));
    urls.insert(1, file(QStringLiteral("/p0.tarvelo"))); // a repeat of an unreachable path
    QStringList tested;
    const QList<QUrl> result = RecentProjectResolver::validProjectURLs(urls, 5, [&](const QUrl& url) {
        tested.append(url.toLocalFile());
        return url.toLocalFile() != QStringLiteral("/p0.tarvelo");
    });
    // p0 is refused and its repeat skipped, so neither uses up the limit of 5; p1 to p5 fill it
    // and p6 stays untested.
    EXPECT_EQ(paths(result), (QStringList{QStringLiteral("/p1.tarvelo"), QStringLiteral("/p2.tarvelo"),
                                          QStringLiteral("/p3.tarvelo"), QStringLiteral("/p4.tarvelo"),
                                          QStringLiteral("/p5.tarvelo")}));
    EXPECT_EQ(tested.count(QStringLiteral("/p0.tarvelo")), 1);
    EXPECT_FALSE(tested.contains(QStringLiteral("/p6.tarvelo")));
}

TEST(RecentProjectResolverTest, DefaultTestWantsAnExistingDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("show.tarvelo"));
    const QString plainFile = dir.filePath(QStringLiteral("flat.tarvelo"));
    ASSERT_TRUE(QDir().mkpath(package));
    QFile flat(plainFile);
    ASSERT_TRUE(flat.open(QIODevice::WriteOnly));
    flat.close();

    // Without a path test the default one decides: gone.tarvelo does not exist, flat.tarvelo is a
    // plain file, and only show.tarvelo is a directory.
    const QList<QUrl> result = RecentProjectResolver::validProjectURLs(
        {file(dir.filePath(QStringLiteral("gone.tarvelo"))), file(plainFile), file(package)}, 6);
    EXPECT_EQ(paths(result), QStringList{package});
}
