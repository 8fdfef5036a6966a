/*
 * Tests the personal symbol library from the set file up to the sidebar and the editor window. A
 * selection becomes a SavedSymbolSet, which is encoded to a JSON file, read back by a
 * PersonalSymbolLibrary on a thread pool, and placed in a project with new identifiers. The
 * library announces the end of a load through the event loop, so tests either block in waitForLoad
 * or spin that loop with a signal spy. The fixtures supply temporary settings, set folders and a
 * private Trash, and a gated thread pool lets a test act at a chosen moment of a load.
 */
#include "AssembledEditor.h"
#include "EditorWindowFixture.h"
#include "ProgramTestSupport.h"

#include "editing/PersonalSymbolLibrary.h"
#include "editing/Preferences.h"
#include "editing/SavedSymbolSet.h"
#include "editing/SymbolClipboard.h"
#include "panels/AssetLibraryView.h"
#include "theme/AppTheme.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/JsonCoding.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;
namespace support = tarvelo::testing;

namespace {

// Encodes in memory, so the format has to be named: a buffer has no file suffix to take it from.
// Different colours give different bytes and therefore different digests, which the tests use to
// tell images apart.
QByteArray tinyPng(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// By default the file is named after the digest of its bytes. Passing a name gives an entry with
// the same digest under another file name, as the test of images already present needs.
AssetManifestEntry entryFor(const QByteArray& bytes, const QString& filename = {})
{
    const QString digest = sha256Hex(bytes);
    return AssetManifestEntry{digest, filename.isEmpty() ? digest + QStringLiteral(".png") : filename,
                              QStringLiteral("image/png"), bytes.size()};
}

// A project of one layer with two symbols, the second on the first, an
// image used by the first, rows linked to both and one unlinked input.
RivoraProject sourceProject(const QByteArray& image)
{
    RivoraProject project = programtest::emptyProject();
    project.layers = {programtest::layer(1, QStringLiteral("Stage"), 0)};
    // Symbols 10 and 11 lie at x = -1000 and x = 3000, so a set made of both has its centre at x =
    // 1000. Symbol 12 is the one most tests leave unselected.
    PlotItem a = programtest::item(10, uuid(1), -1000, 0);
    a.kind = PlotItemKind::custom;
    a.assetID = sha256Hex(image);
    PlotItem b = programtest::item(11, uuid(1), 3000, 0);
    b.supportItemID = a.id;
    b.groupID = uuid(90);
    a.groupID = uuid(90);
    PlotItem c = programtest::item(12, uuid(1), 0, 0);
    c.groupID = uuid(90);
    project.items = {a, b, c};
    project.groups = {PlotGroup{uuid(90), QStringLiteral("Band"), {a.id, b.id, c.id}}};
    // The other rows are copies of this one with single fields changed, so they share channel 5
    // unless it is set again. The loose row keeps its channel and loses just its link.
    InputChannel linkedA{};
    linkedA.id = uuid(20);
    linkedA.channel = 5;
    linkedA.plotItemID = a.id;
    InputChannel linkedC = linkedA;
    linkedC.id = uuid(21);
    linkedC.plotItemID = c.id;
    InputChannel loose = linkedA;
    loose.id = uuid(22);
    loose.plotItemID.reset();
    InputChannel linkedB = linkedA;
    linkedB.id = uuid(23);
    linkedB.channel = 6;
    linkedB.plotItemID = b.id;
    // The rows of the unselected symbol and the loose row stand between those of symbols 10 and
    // 11. Picking the first two rows would therefore give a wrong result.
    project.inputs = {linkedA, linkedC, loose, linkedB};
    project.assetManifest = {entryFor(image)};
    return project;
}

// The settings are declared first because the preferences are made from them. Libraries are built
// on a reference to these preferences, so a test keeps its libraries local and they are gone
// before the fixture is.
struct LibraryFixture : ::testing::Test {
    support::TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    QTemporaryDir folder;
    QByteArray image = tinyPng(Qt::red);

    // Symbol 12 is left out on purpose. Each call makes a set with an identifier of its own, which
    // matters because saved files are named by it: two sets with the same name do not overwrite
    // each other.
    SavedSymbolSet sampleSet(const QString& name)
    {
        const RivoraProject project = sourceProject(image);
        return SavedSymbolSet::make(name, project, {{entryFor(image).filename, image}}, {uuid(10), uuid(11)});
    }
    void writeFile(const QString& name, const QByteArray& data)
    {
        QFile file(folder.filePath(name));
        // In a helper, ASSERT returns from the helper alone. The test goes on, marked as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // A library whose saved sets are read.
    std::unique_ptr<PersonalSymbolLibrary> open()
    {
        // Blocks until the result is applied, so a test using this sees the sets and the error at
        // once. Signals sent during the load are already past; a test that counts them starts from
        // openLoading and attaches its spies first.
        auto library = openLoading();
        library->waitForLoad();
        return library;
    }
    // A library as its constructor leaves it: the sets still being read.
    std::unique_ptr<PersonalSymbolLibrary> openLoading(const QString& path = {}, QThreadPool* pool = nullptr)
    {
        // An empty path stands for the fixture's folder. A test passes its own pool when it needs
        // to decide when the reading may start.
        return std::make_unique<PersonalSymbolLibrary>(*preferences, path.isEmpty() ? folder.path() : path,
                                                       pool);
    }
};

// A file written with the system's calls under a name given as bytes, which
// need not be UTF-8. It goes with this object: the temporary folder's own
// clean-up cannot see a name Qt cannot read.
struct RawNamedFile {
    QByteArray path;
    bool written = false;

    // The folder is encoded the way Qt does it, while the name's bytes are appended untouched, so
    // an invalid sequence reaches the file system as written. O_EXCL makes the call fail if the
    // name exists already.
    RawNamedFile(const QString& folder, const QByteArray& name, const QByteArray& data)
        : path(QFile::encodeName(folder) + '/' + name)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // True only when the whole content was written. The constructor reports nothing by itself,
        // so a test has to check this before relying on the file.
        written = fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
        if (fd >= 0) ::close(fd);
    }
    // The destructor unlinks the path, so a copy that went away early would take the file from the
    // object still using it.
    RawNamedFile(const RawNamedFile&) = delete;
    RawNamedFile& operator=(const RawNamedFile&) = delete;
    // The result is ignored because the file may be gone by then, for example after the library
    // has moved it to the Trash.
    ~RawNamedFile() { ::unlink(path.constData()); }
    bool exists() const
    {
        struct stat status {};
        // lstat looks at the directory entry itself and does not follow a link.
        return ::lstat(path.constData(), &status) == 0;
    }
};

// A thread pool of one thread that a task blocks until `open` is called:
// a library reading on it waits for that, so a test can act while a load is
// in flight. Going away, it waits for what it still runs.
class HeldThreadPool {
public:
    HeldThreadPool()
    {
        // With a single thread the waiting task takes up the whole pool, and whatever a library
        // starts afterwards queues behind it.
        m_pool.setMaxThreadCount(1);
        // The task holds its own share of the semaphore, so the gate lives as long as the task
        // does, whatever happens to the members.
        m_pool.start([gate = m_gate] { gate->acquire(); });
    }
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;
    ~HeldThreadPool()
    {
        // The gate has to open before the wait. Otherwise the blocked task would never end and
        // waitForDone would not return.
        open();
        m_pool.waitForDone();
    }
    QThreadPool* pool() { return &m_pool; }
    void open()
    {
        // A second call does nothing, so tests can open the pool early and still leave the
        // destructor to open it again. The flag is a plain bool, so call this from the test's
        // thread.
        if (m_open) return;
        m_open = true;
        m_gate->release();
    }
    // Until what was handed to the pool has run.
    void openAndWait()
    {
        // When this returns the worker has finished reading, but its result has not been applied:
        // that takes the event loop of the library's thread, which is not run here.
        open();
        m_pool.waitForDone();
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_open = false;
    QThreadPool m_pool;
};

} // namespace

TEST(FileManagerOrder, ComparesNumbersByValueAndIgnoresCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"Set 1", "set 2", true}, {"set 2", "Set 10", true}, {"Set 10", "Set 9", false},
        {"alpha", "Beta", true},  {"Beta", "alpha", false},  {"Drums 02", "Drums 3", true},
        {"Same", "same", false},
    };
    // "set 2" comes before "Set 10" because 2 is less than 10, where a comparison by character
    // would put the 1 first. "Drums 02" counts as 2 despite its zero. Names that differ in case
    // alone are equal, so neither is less than the other.
    for (const Case& c : cases)
        EXPECT_EQ(fileManagerLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less)
            << c.a << " < " << c.b;
}

TEST_F(LibraryFixture, FavouritesToggleAndStoreSorted)
{
    auto library = open();
    library->toggleFavorite(QStringLiteral("b"));
    library->toggleFavorite(QStringLiteral("a"));
    EXPECT_EQ(preferences->value(PersonalSymbolLibrary::favoritesKey).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Off and on again, so the stored list has to come out as it was. If a toggle left b in the
    // list or added it twice, the comparison below would show it.
    library->toggleFavorite(QStringLiteral("b"));
    library->toggleFavorite(QStringLiteral("b"));
    EXPECT_EQ(preferences->value(PersonalSymbolLibrary::favoritesKey).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A new library reads them back.
    EXPECT_EQ(open()->favorites(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(LibraryFixture, RecentListKeepsTwelveNewestFirstWithoutDuplicates)
{
    struct Case {
        QStringList recorded;
        QStringList expected;
    };
    QStringList thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen.append(QString::number(i));
    // Recording 1 to 13 pushes out the oldest, so 13 down to 2 remain: twelve entries.
    QStringList lastTwelve;
    for (int i = 13; i >= 2; --i)
        lastTwelve.append(QString::number(i));
    const Case cases[] = {
        {thirteen, lastTwelve},
        {{"a", "b", "a"}, {"a", "b"}},
        {{"a", "b", "c", "b"}, {"b", "c", "a"}},
        {{"x"}, {"x"}},
    };
    // An identifier recorded again moves to the front and is not repeated: a, b, c, b becomes b,
    // c, a.
    for (const Case& c : cases) {
        // The preferences outlive the library of each case, so the list left by the last case has
        // to be removed before a new library reads it.
        preferences->remove(PersonalSymbolLibrary::recentKey);
        auto library = open();
        for (const QString& id : c.recorded)
            library->recordRecent(id);
        EXPECT_EQ(library->recent(), c.expected) << c.recorded.join(u',').toStdString();
        // The stored list must match the one in memory after the last change, with no separate
        // call to save it.
        EXPECT_EQ(preferences->value(PersonalSymbolLibrary::recentKey).toStringList(), c.expected);
    }
}

TEST_F(LibraryFixture, SetFileRoundTripsByteForByte)
{
    const SavedSymbolSet set = sampleSet(QStringLiteral("Drums / Bass"));
    const QByteArray data = set.encoded();
    // The file is one line of compact JSON, and a slash is written as a backslash and a slash.
    // Both are part of the format, as the test below compares bytes and not just values.
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_TRUE(data.contains("Drums \\/ Bass")) << data.left(200).toStdString();
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), uuidText(set.id));
    // Dates in a set file are numbers. The loading test replaces the project with the output of
    // encodeJson and expects that file to be turned down.
    EXPECT_TRUE(object.value(QStringLiteral("project"))
                    .toObject()
                    .value(QStringLiteral("metadata"))
                    .toObject()
                    .value(QStringLiteral("createdAt"))
                    .isDouble());
    // Images travel inside the file as Base64 text, keyed by the file name their manifest entry
    // gives.
    EXPECT_EQ(object.value(QStringLiteral("assets")).toObject().value(entryFor(image).filename).toString(),
              QString::fromLatin1(image.toBase64()));
    const SavedSymbolSet read = SavedSymbolSet::decode(data);
    // Encoding what was decoded must give the same bytes, so reading and writing a file again does
    // not change it.
    EXPECT_EQ(read.encoded(), data);
    EXPECT_EQ(read.assets, set.assets);
    EXPECT_EQ(read.project.items, set.project.items);
    EXPECT_NO_THROW(read.checkContent());
}

TEST_F(LibraryFixture, SetNamesWithSlashesAndBackslashesReadBackAsWritten)
{
    // Slashes are written escaped and read through a fast path that undoes
    // those escapes only; backslashes next to slashes must survive it.
    const QString names[] = {
        QStringLiteral("/"),       QStringLiteral("A\\/B"),   QStringLiteral("\\\\//"),
        QStringLiteral("ends \\"), QStringLiteral("\\u002F"), QStringLiteral("Caf\u00E9 / \"x\""),
    };
    for (const QString& name : names) {
        const SavedSymbolSet set = sampleSet(name);
        const QByteArray data = set.encoded();
        const SavedSymbolSet read = SavedSymbolSet::decode(data);
        EXPECT_EQ(read.name, name);
        EXPECT_EQ(read.encoded(), data);
        EXPECT_EQ(read.assets, set.assets);
    }
    // A file may also write a slash plainly or as a Unicode escape.
    QByteArray plain = sampleSet(QStringLiteral("x")).encoded();
    plain.replace("\"name\":\"x\"", "\"name\":\"a/b\\u002Fc\\\\\"");
    EXPECT_EQ(SavedSymbolSet::decode(plain).name, QStringLiteral("a/b/c\\"));
}

TEST_F(LibraryFixture, SetFromSelectionKeepsOnlyWhatBelongsToIt)
{
    // Symbol 12 belongs to the same group as the other two. The set drops the group and the
    // references to it, and placing the set later makes a new group.
    const SavedSymbolSet set = sampleSet(QStringLiteral("Pair"));
    ASSERT_EQ(set.project.items.size(), 2);
    EXPECT_TRUE(set.project.groups.isEmpty());
    for (const PlotItem& item : set.project.items)
        EXPECT_FALSE(item.groupID.has_value());
    // The link survives because the supporting symbol is in the selection too.
    EXPECT_EQ(set.project.items[1].supportItemID, std::optional<QUuid>(uuid(10)));
    // The inputs of the selected symbols only: not the unselected one's, not the loose one.
    ASSERT_EQ(set.project.inputs.size(), 2);
    EXPECT_EQ(set.project.inputs[0].id, uuid(20));
    EXPECT_EQ(set.project.inputs[1].id, uuid(23));
    EXPECT_EQ(set.project.metadata.title, QStringLiteral("Pair"));
    EXPECT_EQ(set.assets.size(), 1);

    // A support outside the selection is cleared.
    const SavedSymbolSet alone =
        SavedSymbolSet::make(QStringLiteral("One"), sourceProject(image), {}, {uuid(11)});
    ASSERT_EQ(alone.project.items.size(), 1);
    EXPECT_FALSE(alone.project.items[0].supportItemID.has_value());
    // The project's one image belongs to symbol 10, so a set of symbol 11 alone lists none.
    EXPECT_TRUE(alone.project.assetManifest.isEmpty());
}

TEST_F(LibraryFixture, PlacementCentresRenumbersAndGroups)
{
    const SavedSymbolSet set = sampleSet(QStringLiteral("Pair"));
    struct Case {
        QList<std::optional<qint64>> targetChannels;
        QList<qint64> expectedChannels;
    };
    // New inputs are numbered after the highest channel in the target: with 1, 2 and 7 in use they
    // get 8 and 9. An empty target, or one whose input has no channel, starts at 1. With 999,999
    // in use there is no counting on, and the numbers start at 1 as well. The set's own channels,
    // 5 and 6, are not kept.
    const Case cases[] = {
        {{1, 2, 7}, {8, 9}},
        {{}, {1, 2}},
        {{std::nullopt}, {1, 2}},
        {{999'999}, {1, 2}},
    };
    for (const Case& c : cases) {
        RivoraProject target = programtest::emptyProject();
        target.layers = {programtest::layer(5, QStringLiteral("Main"), 0)};
        for (qsizetype i = 0; i < c.targetChannels.size(); ++i) {
            InputChannel input{};
            // Numbers from 200 up keep the target's rows apart from those of the source project,
            // which end at 23.
            input.id = uuid(200 + int(i));
            input.channel = c.targetChannels[i];
            target.inputs.append(input);
        }
        const RivoraDocumentSnapshot result = set.instantiate(target, {}, uuid(5), StagePoint{500, 200});
        ASSERT_EQ(result.project.items.size(), 2);
        const PlotItem& a = result.project.items[0];
        const PlotItem& b = result.project.items[1];
        // The centre of the set, x = 1000, is moved to the given x = 500. Both symbols therefore
        // shift by -500, from -1000 to -1500 and from 3000 to 2500.
        EXPECT_DOUBLE_EQ(a.position.x, -1500);
        EXPECT_DOUBLE_EQ(b.position.x, 2500);
        EXPECT_DOUBLE_EQ(a.position.y, 200);
        EXPECT_EQ(a.layerID, uuid(5));
        EXPECT_NE(a.id, uuid(10));
        // The link must point at the new copy of the supporting symbol, not at the identifier it
        // had in the set.
        EXPECT_EQ(b.supportItemID, std::optional<QUuid>(a.id));
        ASSERT_EQ(result.project.groups.size(), 1);
        EXPECT_EQ(result.project.groups[0].name, QStringLiteral("Pair"));
        EXPECT_EQ(result.project.groups[0].itemIDs, (QList<QUuid>{a.id, b.id}));
        // The set's inputs are appended, so those of the target keep their places and the new ones
        // start at target.inputs.size().
        const qsizetype added = result.project.inputs.size() - target.inputs.size();
        ASSERT_EQ(added, 2);
        for (qsizetype i = 0; i < added; ++i) {
            const InputChannel& input = result.project.inputs[target.inputs.size() + i];
            EXPECT_EQ(input.channel, std::optional<qint64>(c.expectedChannels[i]));
            // Rows 20 and 23 were linked to symbols 10 and 11, in that order, so the first new row
            // belongs to a and the second to b.
            EXPECT_EQ(input.plotItemID, std::optional<QUuid>(i == 0 ? a.id : b.id));
        }
    }

    // One symbol gets no group; placing twice gives independent copies.
    const SavedSymbolSet single =
        SavedSymbolSet::make(QStringLiteral("One"), sourceProject(image), {}, {uuid(12)});
    // The source symbol was in the group Band, yet its copy must have no group reference, because
    // a single symbol gets no group to refer to.
    RivoraProject target = programtest::emptyProject();
    target.layers = {programtest::layer(5, QStringLiteral("Main"), 0)};
    const RivoraDocumentSnapshot once = single.instantiate(target, {}, uuid(5), StagePoint{10, 20});
    ASSERT_EQ(once.project.items.size(), 1);
    EXPECT_TRUE(once.project.groups.isEmpty());
    EXPECT_FALSE(once.project.items[0].groupID.has_value());
    EXPECT_DOUBLE_EQ(once.project.items[0].position.x, 10);
    // Placed into the result of the first placement and at the same point, so the set is used
    // twice in one project and only new identifiers can keep the copies apart.
    const RivoraDocumentSnapshot twice = single.instantiate(once.project, {}, uuid(5), StagePoint{10, 20});
    ASSERT_EQ(twice.project.items.size(), 2);
    EXPECT_NE(twice.project.items[0].id, twice.project.items[1].id);
}

TEST_F(LibraryFixture, PlacementBringsOnlyTheImagesItAdds)
{
    SavedSymbolSet set = sampleSet(QStringLiteral("Pair"));
    const QByteArray stray = tinyPng(Qt::blue);
    set.assets.insert(entryFor(stray).filename, stray); // bytes no entry names
    RivoraProject target = programtest::emptyProject();
    target.layers = {programtest::layer(5, QStringLiteral("Main"), 0)};

    const RivoraDocumentSnapshot fresh = set.instantiate(target, {}, uuid(5), {});
    EXPECT_EQ(fresh.project.assetManifest.size(), 1);
    // The extra bytes added above are not taken over: the files that travel are those an added
    // manifest entry names.
    EXPECT_EQ(fresh.assets.keys(), QStringList{entryFor(image).filename});

    // The target already has this digest: no second entry, its bytes stay.
    target.assetManifest = {entryFor(image, QStringLiteral("own.png"))};
    const EmbeddedAssetFiles own{{QStringLiteral("own.png"), image}};
    // The match is made by digest. The target holds the same image as own.png, so neither an entry
    // nor a file is added under the digest name.
    const RivoraDocumentSnapshot known = set.instantiate(target, own, uuid(5), {});
    EXPECT_EQ(known.project.assetManifest.size(), 1);
    EXPECT_EQ(known.assets, own);

    // A target file of that name with other bytes keeps its bytes; ours goes under another name.
    target.assetManifest.clear();
    // The file name is taken although the manifest is empty, so looking at the entries alone would
    // not find the clash and would overwrite the blue bytes.
    const EmbeddedAssetFiles clash{{entryFor(image).filename, stray}};
    const RivoraDocumentSnapshot renamed = set.instantiate(target, clash, uuid(5), {});
    ASSERT_EQ(renamed.project.assetManifest.size(), 1);
    // The entry has to carry the new name, since that is the key under which the bytes are found
    // again.
    const QString name = renamed.project.assetManifest[0].filename;
    EXPECT_NE(name, entryFor(image).filename);
    EXPECT_EQ(renamed.assets.value(name), image);
    EXPECT_EQ(renamed.assets.value(entryFor(image).filename), stray);
}

TEST_F(LibraryFixture, LoadingSkipsBadFilesNamesThemAndSortsTheRest)
{
    auto writer = open();
    writer->save(sampleSet(QStringLiteral("Set 10")));
    writer->save(sampleSet(QStringLiteral("set 2")));
    writer->save(sampleSet(QStringLiteral("Set 1")));
    writer.reset();

    writeFile(QStringLiteral("0-broken.json"), "{not json");
    SavedSymbolSet newer = sampleSet(QStringLiteral("Newer"));
    // One above what this program reads, which is the smallest value that must be refused.
    newer.project.minimumReaderVersion = RivoraProject::currentSchemaVersion + 1;
    writeFile(QStringLiteral("1-newer.json"), newer.encoded());
    SavedSymbolSet badName = sampleSet(QStringLiteral("Bad image name"));
    // The entry and the bytes agree on logo.png, so the name itself is the only thing left to
    // object to.
    badName.assets = {{QStringLiteral("logo.png"), image}};
    badName.project.assetManifest[0].filename = QStringLiteral("logo.png");
    writeFile(QStringLiteral("2-badname.json"), badName.encoded());
    SavedSymbolSet wrongBytes = sampleSet(QStringLiteral("Wrong bytes"));
    // The bytes are a valid PNG, but their digest is not the one the entry and the file name
    // state.
    wrongBytes.assets[entryFor(image).filename] = tinyPng(Qt::green);
    writeFile(QStringLiteral("3-wrongbytes.json"), wrongBytes.encoded());
    QJsonObject isoDates = QJsonDocument::fromJson(sampleSet(QStringLiteral("Iso")).encoded()).object();
    // Puts in the project as encodeJson writes it, in place of the set file's own form. The rest
    // of the file stays as it was.
    isoDates.insert(QStringLiteral("project"), encodeJson(sampleSet(QStringLiteral("Iso")).project));
    writeFile(QStringLiteral("4-iso.json"), QJsonDocument(isoDates).toJson());
    // The suffix is matched with its case, so this file is passed over and must not turn up in the
    // error text, although its content is broken.
    writeFile(QStringLiteral("ignored.JSON"), "{");
    writeFile(QStringLiteral("ignored.txt"), "{");

    auto library = openLoading();
    // Attached before the wait, because the signals are sent while waitForLoad applies the result.
    // Five unusable files still lead to one signal of each kind.
    QSignalSpy changed(library.get(), &PersonalSymbolLibrary::changed);
    QSignalSpy errorChanged(library.get(), &PersonalSymbolLibrary::errorChanged);
    library->waitForLoad();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(errorChanged.count(), 1);
    QStringList names;
    for (const SavedSymbolSet& set : library->sets())
        names.append(set.name);
    // Sorted as a file manager does, by number and without regard to case: "set 2" stands between
    // "Set 1" and "Set 10".
    EXPECT_EQ(names, (QStringList{"Set 1", "set 2", "Set 10"}));
    ASSERT_TRUE(library->error().has_value());
    const QString error = *library->error();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Couldn\u2019t load the personal symbol library: ")));
    for (const char* file :
         {"0-broken.json", "1-newer.json", "2-badname.json", "3-wrongbytes.json", "4-iso.json"})
        EXPECT_TRUE(error.contains(QLatin1String(file))) << file;
    EXPECT_FALSE(error.contains(QStringLiteral("ignored")));
}

TEST_F(LibraryFixture, FileSizeLimitAtItsEdge)
{
    struct Case {
        qint64 size;
        bool namedTooLarge;
    };
    const Case cases[] = {{PersonalSymbolLibrary::maximumSetFileBytes, false},
                          {PersonalSymbolLibrary::maximumSetFileBytes + 1, true}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.size)); // sparse: zeros, so a read file fails to decode
        file.close();
        PersonalSymbolLibrary library(*preferences, dir.path());
        library.waitForLoad();
        ASSERT_TRUE(library.error().has_value());
        // Both files end in an error, since zeros are not a set. The reason tells them apart: at
        // the limit the file is read and fails to decode, and one byte more is refused for its
        // size.
        EXPECT_EQ(library.error()->contains(QStringLiteral("too large")), c.namedTooLarge) << c.size;
        EXPECT_TRUE(library.error()->contains(QStringLiteral("big.json")));
    }
}

TEST_F(LibraryFixture, SavingRefusesEmptySetsAndWritesByIdentifier)
{
    auto library = open();
    // Making a set from an empty selection does not throw. The refusal comes from save.
    const SavedSymbolSet empty =
        SavedSymbolSet::make(QStringLiteral("Nothing"), sourceProject(image), {}, {});
    try {
        library->save(empty);
        FAIL() << "saved an empty set";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Select at least one symbol to save a set.");
    }
    // The refusal comes before anything is written, so no file is left behind.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    const SavedSymbolSet set = sampleSet(QStringLiteral("Pair"));
    library->save(set);
    // The file name is the set's identifier and not its name, so names with slashes need no
    // special treatment on disk.
    EXPECT_TRUE(QFile::exists(folder.filePath(uuidText(set.id) + QStringLiteral(".json"))));
    EXPECT_EQ(open()->sets().size(), 1);
}

TEST_F(LibraryFixture, EveryUnusableEntryIsNamedAndNoneHoldsTheReadingUp)
{
    auto writer = open();
    writer->save(sampleSet(QStringLiteral("Good")));
    writer.reset();

    // Entries made with the system's calls: FIFOs and links are what Qt's own
    // listing passes over. A name that is not UTF-8 is named by what it
    // holds, not by its name.
    const QByteArray base = QFile::encodeName(folder.path()) + '/';
    // The make function creates an entry with system calls and returns whether that worked. The
    // text in named includes the reason where it is known, so a file listed for another reason
    // fails the test.
    struct Case {
        const char* what;
        QByteArray name;
        std::function<bool(const QByteArray& path)> make;
        QString named; // how the error text names it
    };
    const Case cases[] = {
        {"empty file under a name that is not UTF-8", "latin-\xe9t\xe9.json",
         [](const QByteArray& path) {
             // The file is empty and so can't be decoded. Each byte that is not UTF-8 is shown as
             // a replacement character in the error text, which is why two of them are expected.
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ::close(fd) == 0;
         },
         QStringLiteral("latin-\uFFFDt\uFFFD.json: ")},
        {"FIFO", "pipe.json", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; },
         QStringLiteral("pipe.json: not a regular file")},
        {"link to a FIFO", "pipe-link.json",
         [base](const QByteArray& path) {
             // Opening the link would open the FIFO behind it, so the kind has to be checked on
             // what the link leads to.
             return ::symlink((base + "pipe.json").constData(), path.constData()) == 0;
         },
         QStringLiteral("pipe-link.json: not a regular file")},
        {"link to itself", "loop.json",
         [](const QByteArray& path) { return ::symlink(path.constData(), path.constData()) == 0; },
         QStringLiteral("loop.json: ") + QString::fromLocal8Bit(std::strerror(ELOOP))},
        {"link to nothing", "gone.json",
         [base](const QByteArray& path) {
             // For broken links the expected text is built with strerror from the same error
             // number, so it follows the wording of the system the test runs on.
             return ::symlink((base + "missing-target").constData(), path.constData()) == 0;
         },
         QStringLiteral("gone.json: ") + QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"folder", "folder.json", [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; },
         QStringLiteral("folder.json: not a file")},
    };
    // The temporary folder's own clean-up cannot see a name Qt cannot read.
    const std::shared_ptr<void> removeRawNames(nullptr, [&](void*) {
        // Runs when the holder leaves its scope, also after a failed ASSERT: a shared_ptr calls
        // its deleter even when it holds a null pointer. On the folder unlink just fails, and the
        // temporary folder removes that itself.
        for (const Case& c : cases)
            ::unlink((base + c.name).constData());
    });
    for (const Case& c : cases)
        ASSERT_TRUE(c.make(base + c.name)) << c.what;

    // The reading runs on the pool; a FIFO opened for reading would block it
    // for good, so the test waits for the signal instead of blocking itself.
    auto library = openLoading();
    // Attaching the spy after the constructor loses nothing, since the result is delivered through
    // the event loop, which does not run until the wait below.
    QSignalSpy loaded(library.get(), &PersonalSymbolLibrary::loaded);
    ASSERT_TRUE(loaded.wait(60000)) << "the reading did not end";
    // The good set has to be there although seven unusable entries share its folder.
    ASSERT_EQ(library->sets().size(), 1);
    EXPECT_EQ(library->sets().first().name, QStringLiteral("Good"));
    ASSERT_TRUE(library->error().has_value());
    for (const Case& c : cases)
        EXPECT_TRUE(library->error()->contains(c.named)) << c.what << "\n" << library->error()->toStdString();
}

TEST_F(LibraryFixture, ManySetsAllLoadAndALongFailureListIsSummed)
{
    // More sets than any fixed cap would let through, and many broken files.
    // The sets are small (one symbol, no image) to keep the test quick.
    RivoraProject project = programtest::emptyProject();
    project.layers = {programtest::layer(1, QStringLiteral("Stage"), 0)};
    project.items = {programtest::item(10, uuid(1), 0, 0)};
    const SavedSymbolSet model = SavedSymbolSet::make(QStringLiteral("Model"), project, {}, {uuid(10)});
    constexpr int setCount = 1100;
    constexpr int brokenCount = 400;
    for (int i = 0; i < setCount; ++i) {
        SavedSymbolSet set = model;
        // Copies of the model share its identifier, which also names the file. Without a new one
        // each round would overwrite the file before it.
        set.id = QUuid::createUuid();
        set.name = QStringLiteral("Set %1").arg(i);
        writeFile(uuidText(set.id) + QStringLiteral(".json"), set.encoded());
    }
    for (int i = 0; i < brokenCount; ++i)
        writeFile(QStringLiteral("broken-%1.json").arg(i, 4, 10, QLatin1Char('0')), "{");

    auto library = open();
    ASSERT_EQ(library->sets().size(), setCount);
    EXPECT_EQ(library->sets().first().name, QStringLiteral("Set 0"));
    // By number, 1099 comes last. A comparison by character would end with "Set 999".
    EXPECT_EQ(library->sets().last().name, QStringLiteral("Set 1099"));

    ASSERT_TRUE(library->error().has_value());
    const QString error = *library->error();
    // The first few by name, then how many more.
    for (int i = 0; i < brokenCount; ++i)
        EXPECT_EQ(error.contains(QStringLiteral("broken-%1.json").arg(i, 4, 10, QLatin1Char('0'))),
                  i < PersonalSymbolLibrary::namedFailureCount)
            << i;
    EXPECT_TRUE(error.endsWith(QStringLiteral("and %1 more files that cannot be used")
                                   .arg(brokenCount - PersonalSymbolLibrary::namedFailureCount)))
        << error.toStdString();
    // The text stays short however many files fail, because the rest appear as a count.
    EXPECT_LT(error.size(), 1000);
}

// Dropping or adding a saved set in an editor window through the sidebar's
// hookup, on the window's own settings and a library folder of the test's.
struct SetPlacementFixture : programtest::EditorWindowFixture {
    QTemporaryDir folder;
    std::unique_ptr<PersonalSymbolLibrary> library;
    SavedSymbolSet set;

    SetPlacementFixture()
    {
        // The library must be loaded and the set saved before a sidebar is built on it. It is held
        // by pointer so that a test can put another one in its place.
        library = std::make_unique<PersonalSymbolLibrary>(*preferences, folder.path());
        library->waitForLoad();
        const QByteArray image = tinyPng(Qt::red);
        set = SavedSymbolSet::make(QStringLiteral("Pair"), sourceProject(image),
                                   {{entryFor(image).filename, image}}, {uuid(10), uuid(11)});
        library->save(set);
    }

    // The text handed to dropSymbol. The text of a dragged row has "tarvelo:" in front of this.
    QString payload() const { return QStringLiteral("set:") + uuidText(set.id); }
};

TEST_F(SetPlacementFixture, ASetNeedsAnUnlockedLayer)
{
    struct Case {
        const char* what;
        QList<PlotLayer> layers;
    };
    const Case cases[] = {
        {"locked active layer", {programtest::layer(1, QStringLiteral("Stage"), 0, true, true)}},
        {"no layer at all", {}},
    };
    for (const Case& c : cases) {
        RivoraProject project = programtest::emptyProject();
        project.layers = c.layers;
        open(project);
        editor->setSidebar(
            makeSymbolLibrary(programtest::sessionOf(editor), programtest::workspaceOf(editor), *library));
        window->resize(1100, 700);
        window->show();
        QString alert;
        // Has to be set up before the drop, because the alert opens inside dropSymbol and blocks
        // it until the box is closed. The label is found by the object name QMessageBox gives it.
        support::onNextModal([&](QWidget* modal) {
            alert = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            support::saveScreenshot(*modal, QStringLiteral("set-drop-refused-alert"));
            modal->close();
        });
        EXPECT_FALSE(programtest::sessionOf(editor).dropSymbol(payload(), {0, 0})) << c.what;
        EXPECT_EQ(alert, QStringLiteral("Select an unlocked layer before adding a set.")) << c.what;
        EXPECT_TRUE(window->document().project().items.isEmpty()) << c.what;
        // A refused drop must not leave an empty step for the user to undo.
        EXPECT_EQ(window->undoStack().count(), 0) << c.what;
        // Each case opens a window of its own, so this one has to go first.
        closeWindow();
    }

    // A hidden but unlocked layer takes the set; the new symbols are selected
    // and count as the first symbols added.
    RivoraProject project = programtest::emptyProject();
    // Hidden but not locked. Pasting treats hidden layers as not editable and picks another one,
    // while adding a set asks only for an unlocked layer.
    project.layers = {programtest::layer(1, QStringLiteral("Stage"), 0, false, false)};
    open(project);
    editor->setSidebar(
        makeSymbolLibrary(programtest::sessionOf(editor), programtest::workspaceOf(editor), *library));
    QSignalSpy milestones(&programtest::sessionOf(editor), &EditorSession::activationMilestone);
    EXPECT_TRUE(programtest::sessionOf(editor).dropSymbol(payload(), {0, 0}));
    EXPECT_EQ(window->document().project().items.size(), 2);
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Add Pair"));
    EXPECT_EQ(programtest::sessionOf(editor).selection().size(), 2);
    // One milestone for the drop, although it adds two symbols.
    ASSERT_EQ(milestones.size(), 1);
    EXPECT_EQ(milestones.at(0).at(1).toString(), QStringLiteral("first_symbol_added"));
}

// A set file whose name is not UTF-8 (as a copy from another system or an
// old locale may leave it) is read by the name the file system holds: it is
// listed under the name it carries and added like any other.
TEST_F(SetPlacementFixture, ASetUnderANameThatIsNotUtf8IsListedAndAdded)
{
    SavedSymbolSet latin = set;
    latin.id = QUuid::createUuid();
    latin.name = QStringLiteral("Cuivres d\u2019\u00E9t\u00E9");
    // Lies next to the Pair set that the fixture has saved, which makes two sets in the folder.
    const RawNamedFile file(folder.path(), "cuivres-\xe9t\xe9.json", latin.encoded());
    ASSERT_TRUE(file.written);
    // The fixture's library read the folder before this file existed. A new one has to take its
    // place before the sidebar below is built on it.
    library = std::make_unique<PersonalSymbolLibrary>(*preferences, folder.path());
    library->waitForLoad();
    EXPECT_FALSE(library->error().has_value()) << library->error().value_or(QString()).toStdString();
    ASSERT_EQ(library->sets().size(), 2);
    // Found by the identifier inside the file. The file name plays no part in looking up a set.
    ASSERT_NE(library->set(latin.id), nullptr);
    EXPECT_EQ(library->set(latin.id)->name, latin.name);

    RivoraProject project = programtest::emptyProject();
    project.layers = {programtest::layer(1, QStringLiteral("Stage"), 0)};
    open(project);
    AssetLibraryView* sidebar =
        makeSymbolLibrary(programtest::sessionOf(editor), programtest::workspaceOf(editor), *library);
    editor->setSidebar(sidebar);
    EXPECT_TRUE(sidebar->visibleRowTexts().contains(latin.name));
    EXPECT_TRUE(
        programtest::sessionOf(editor).dropSymbol(QStringLiteral("set:") + uuidText(latin.id), {0, 0}));
    EXPECT_EQ(window->document().project().items.size(), latin.project.items.size());
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Add ") + latin.name);
}

// Deleting moves files into a Trash of the test's own, never the user's: the
// home folder (and with it the data folder Qt takes the home Trash from) and
// the working directory are temporary folders for the length of each test.
// The home folder lies on the same device as the sets, so the home Trash is
// the one used.
struct TrashFixture : LibraryFixture {
    QTemporaryDir home;
    QTemporaryDir workingDirectory;
    // These initializers run before the constructor's body changes the environment, so they hold
    // the values to go back to.
    QByteArray previousHome = qgetenv("HOME");
    QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    QString previousWorkingDirectory = QDir::currentPath();

    TrashFixture()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        QDir::setCurrent(workingDirectory.path());
    }
    ~TrashFixture() override
    {
        // Leaves the temporary folder before the members are destroyed, which removes that folder.
        QDir::setCurrent(previousWorkingDirectory);
        qputenv("HOME", previousHome);
        // An empty value is taken to mean the variable was not set. It is removed in that case and
        // not set to an empty text.
        previousDataHome.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", previousDataHome);
    }
    QString trashFolder() const
    {
        // Worked out anew on each call, so it follows XDG_DATA_HOME as it stands at that moment.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Trash");
    }
    QStringList trashed() const
    {
        // Gives an empty list as long as the Trash has no files folder, so a test can call this
        // before anything was deleted.
        return QDir(trashFolder() + QStringLiteral("/files")).entryList(QDir::Files);
    }
    // A trashed file has its information file naming where it came from.
    void expectTrashedFrom(const QString& originalPath) const
    {
        // Makes sure first that the Trash looked at lies in the test's own home folder.
        ASSERT_TRUE(trashFolder().startsWith(home.path())) << trashFolder().toStdString();
        const QString name = QFileInfo(originalPath).fileName();
        EXPECT_TRUE(QFile::exists(trashFolder() + QStringLiteral("/files/") + name));
        QFile info(trashFolder() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
        const QByteArray text = info.readAll();
        EXPECT_TRUE(text.startsWith("[Trash Info]\n")) << text.toStdString();
        // The path in the information file is percent-encoded except for its slashes. The line
        // breaks on both sides make the match cover the whole line, so a longer path would not
        // pass.
        EXPECT_TRUE(text.contains("\nPath=" + QUrl::toPercentEncoding(originalPath, "/") + "\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nDeletionDate=")) << text.toStdString();
    }
    // Nothing may land in the working directory.
    void expectWorkingDirectoryUntouched() const
    {
        EXPECT_TRUE(QDir(workingDirectory.path())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
};

TEST_F(TrashFixture, DeleteTrashesOnlyTheFilesOfThatSet)
{
    const SavedSymbolSet x = sampleSet(QStringLiteral("X"));
    SavedSymbolSet y = sampleSet(QStringLiteral("Y"));
    // A file named by X's identifier holds set Y; X itself lives under another name.
    writeFile(uuidText(x.id) + QStringLiteral(".json"), y.encoded());
    writeFile(QStringLiteral("copy-of-x.json"), x.encoded());
    auto library = open();
    ASSERT_EQ(library->sets().size(), 2);
    // Goes by the identifier read from inside the file. Building the file name from the identifier
    // would trash the file that holds Y and leave X in place.
    library->deleteSet(x.id);
    ASSERT_EQ(library->sets().size(), 1);
    EXPECT_EQ(library->sets()[0].name, QStringLiteral("Y"));
    EXPECT_TRUE(QFile::exists(folder.filePath(uuidText(x.id) + QStringLiteral(".json"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("copy-of-x.json"))));
    EXPECT_EQ(trashed(), QStringList{QStringLiteral("copy-of-x.json")});
    expectTrashedFrom(folder.filePath(QStringLiteral("copy-of-x.json")));
    expectWorkingDirectoryUntouched();

    // A file removed behind the library's back: the delete fails, the set stays.
    QFile::remove(folder.filePath(uuidText(x.id) + QStringLiteral(".json")));
    // The set stays listed when its file can't be moved, so the list changes only after the move
    // has worked.
    EXPECT_THROW(library->deleteSet(y.id), std::exception);
    EXPECT_EQ(library->sets().size(), 1);
}

// Qt moves files to the Trash by a name it can spell: a set file whose name
// is not UTF-8 goes there under its shown name with "_" for each byte that is
// not, numbered when a file of that name is in the folder already.
TEST_F(TrashFixture, DeleteTrashesASetFileWhoseNameIsNotUtf8)
{
    struct Case {
        const char* what;
        bool nameTaken;
        QString trashedAs;
    };
    const Case cases[] = {
        {"free stand-in name", false, QStringLiteral("latin-_t_.json")},
        {"stand-in name taken", true, QStringLiteral("latin-_t_-2.json")},
    };
    for (const Case& c : cases) {
        QTemporaryDir sets;
        const SavedSymbolSet set = sampleSet(QStringLiteral("Latin"));
        // Created anew in each case and in a separate folder, while the Trash is shared by both
        // cases.
        const RawNamedFile file(sets.path(), "latin-\xe9t\xe9.json", set.encoded());
        ASSERT_TRUE(file.written) << c.what;
        const QString taken = sets.filePath(QStringLiteral("latin-_t_.json"));
        if (c.nameTaken) {
            QFile other(taken);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly)) << c.what;
            other.write(sampleSet(QStringLiteral("Other")).encoded());
        }
        auto library = openLoading(sets.path());
        library->waitForLoad();
        // Checked before the delete, so that the null result afterwards shows the deletion and not
        // a set that failed to load.
        ASSERT_NE(library->set(set.id), nullptr) << c.what;
        library->deleteSet(set.id);
        EXPECT_EQ(library->set(set.id), nullptr) << c.what;
        EXPECT_FALSE(file.exists()) << c.what;
        EXPECT_EQ(QFile::exists(taken), c.nameTaken) << c.what;
        // The Trash still holds the file of the first case during the second, so this asks for the
        // name and does not compare the whole list.
        EXPECT_TRUE(trashed().contains(c.trashedAs)) << c.what;
        expectTrashedFrom(sets.filePath(c.trashedAs));
    }
    expectWorkingDirectoryUntouched();
}

TEST_F(TrashFixture, SidebarConfirmsBeforeMovingASetToTheTrash)
{
    auto library = open();
    const SavedSymbolSet set = sampleSet(QStringLiteral("Horns"));
    library->save(set);
    AssetLibraryView view(*library);
    view.resize(300, 500);
    view.show();

    QString title;
    // Registered before the call, since confirmDeleteSet runs the dialog itself and returns after
    // a button was clicked. Its result says whether the set was deleted.
    support::onNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        support::buttonWithText(modal, QStringLiteral("Cancel"))->click();
    });
    EXPECT_FALSE(view.confirmDeleteSet(set.id));
    EXPECT_EQ(title, QStringLiteral("Delete \u201CHorns\u201D?"));
    EXPECT_EQ(library->sets().size(), 1);
    EXPECT_EQ(trashed(), QStringList());

    support::onNextModal([&](QWidget* modal) {
        support::buttonWithText(modal, QStringLiteral("Move Set to Trash"))->click();
    });
    EXPECT_TRUE(view.confirmDeleteSet(set.id));
    EXPECT_TRUE(library->sets().isEmpty());
    const QString file = folder.filePath(uuidText(set.id) + QStringLiteral(".json"));
    EXPECT_FALSE(QFile::exists(file));
    expectTrashedFrom(file);
    expectWorkingDirectoryUntouched();
    // The view is not told about the deletion here. It has to follow the library's own change.
    EXPECT_FALSE(view.visibleRowTexts().contains(QStringLiteral("Horns")));
}

TEST_F(TrashFixture, DeleteIsRefusedWhenTheTrashCannotBeMade)
{
    auto library = open();
    const SavedSymbolSet set = sampleSet(QStringLiteral("Horns"));
    library->save(set);
    // The home folder is a plain file: no data folder, so no Trash, can exist under it.
    const QString blocker = home.filePath(QStringLiteral("blocker"));
    // Opening it for writing creates the file. No folder can be made below a plain file, so
    // creating the Trash fails whatever rights the user running the test has.
    QFile(blocker).open(QIODevice::WriteOnly);
    // Changed after the set was saved, so nothing but the delete meets the broken home folder. The
    // fixture puts the old values back.
    qputenv("HOME", (blocker + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
    const QString file = folder.filePath(uuidText(set.id) + QStringLiteral(".json"));
    try {
        library->deleteSet(set.id);
        FAIL() << "deleted without a Trash";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: ")
                                        .arg(QFileInfo(file).fileName())))
            << error.what();
    }
    // No falling back to deleting for good: the file stays on disk and the set stays in the list.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(library->sets().size(), 1);
    expectWorkingDirectoryUntouched();
}

TEST_F(LibraryFixture, SidebarSectionsFollowTheSearch)
{
    auto library = open();
    library->save(sampleSet(QStringLiteral("Drum riser set")));
    AssetLibraryView view(*library);
    view.resize(320, 720);
    view.show();
    const qsizetype catalogSize = SymbolCatalog::builtIn().size();
    EXPECT_EQ(view.header()->subtitleLabel()->fullText(),
              QString::number(catalogSize) + " production symbols");
    const QStringList start = view.visibleRowTexts();
    EXPECT_EQ(start.first(), QStringLiteral("PERSONAL LIBRARY"));
    EXPECT_TRUE(start.contains(QStringLiteral("Drum riser set")));
    // With no search each category of the catalogue has a heading. The favourites heading is
    // absent as long as there is nothing to show below it.
    for (SymbolCategory category : allCases<SymbolCategory>())
        EXPECT_TRUE(start.contains(rawValue(category)));
    EXPECT_FALSE(start.contains(QStringLiteral("FAVORITES")));
    support::saveScreenshot(view, QStringLiteral("symbol-library-start"));

    // Blanks: an active search that lists the whole catalogue under the results.
    QTest::keyClicks(view.searchField(), QStringLiteral("  "));
    QStringList blanks = view.visibleRowTexts();
    const qsizetype results = blanks.indexOf(QStringLiteral("SEARCH RESULTS"));
    ASSERT_GE(results, 0);
    // The rows below the heading run to the end of the list, so the total minus the heading's
    // index minus one is their number.
    EXPECT_EQ(blanks.size() - results - 1, catalogSize);
    EXPECT_FALSE(blanks.contains(QStringLiteral("Drum riser set")));
    EXPECT_FALSE(blanks.contains(QStringLiteral("Audio")));

    view.setSearch(QStringLiteral("zzqqxx"));
    EXPECT_EQ(view.header()->subtitleLabel()->fullText(), QStringLiteral("0 production symbols"));
    EXPECT_TRUE(view.emptyState()->isVisible());
    support::saveScreenshot(view, QStringLiteral("symbol-library-no-match"));

    view.setSearch(QStringLiteral("RISER"));
    // The search text is in capitals and the name is not, so case is ignored for saved sets.
    EXPECT_TRUE(view.visibleRowTexts().contains(QStringLiteral("Drum riser set")));
    support::saveScreenshot(view, QStringLiteral("symbol-library-search"));
}

TEST_F(LibraryFixture, FavouritesChangeInEveryWindowAtOnce)
{
    auto library = open();
    AssetLibraryView first(*library);
    AssetLibraryView second(*library);
    // Taken so that the order of favouriting, index 3 before index 1, is the reverse of the
    // catalogue's order.
    const SymbolDescriptor later = SymbolCatalog::builtIn().at(3);
    const SymbolDescriptor earlier = SymbolCatalog::builtIn().at(1);
    library->toggleFavorite(later.id);
    library->toggleFavorite(earlier.id);
    // An identifier the catalogue does not know can be stored as a favourite but gets no row. The
    // next heading comes straight after the two known ones.
    library->toggleFavorite(QStringLiteral("not.in.catalogue"));
    library->recordRecent(later.id);
    // Both views share one library, and neither is refreshed by hand.
    for (AssetLibraryView* view : {&first, &second}) {
        const QStringList rows = view->visibleRowTexts();
        const qsizetype favorites = rows.indexOf(QStringLiteral("FAVORITES"));
        ASSERT_GE(favorites, 0);
        // Catalogue order, not the order of favouriting.
        EXPECT_EQ(rows.mid(favorites + 1, 3), (QStringList{earlier.name, later.name, "RECENT SYMBOLS"}));
    }
    first.resize(320, 600);
    first.show();
    support::saveScreenshot(first, QStringLiteral("symbol-library-favourites"));
}

TEST_F(LibraryFixture, RowsDragAsPlainTextForTheCanvas)
{
    auto library = open();
    const SavedSymbolSet set = sampleSet(QStringLiteral("Pair"));
    library->save(set);
    AssetLibraryView view(*library);
    // Blanks list the whole catalogue without categories, so each symbol is a top-level row that
    // the helper below can find.
    view.setSearch(QStringLiteral("  "));
    // Finds a row by its text or its stored identifier and returns the text a drag of it would
    // carry. The result is empty when the row offers no drag data and also when no row matches.
    const auto dragText = [&](const QString& rowText) {
        for (int i = 0; i < view.list()->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* row = view.list()->topLevelItem(i);
                row->text(0) == rowText ||
                row->data(0, AssetLibraryView::identifierRole).toString() == rowText) {
                // The caller owns the object mimeData returns, and it may be null for a row that
                // can't be dragged.
                std::unique_ptr<QMimeData> data(view.list()->mimeData({row}));
                return data ? data->text() : QString();
            }
        return QString();
    };
    const SymbolDescriptor last = SymbolCatalog::builtIn().last();
    EXPECT_EQ(dragText(last.id), QStringLiteral("tarvelo:") + last.id);
    // The catalogue search does not list the set, so it is searched for by part of its name.
    view.setSearch(QStringLiteral("Pai"));
    EXPECT_EQ(dragText(QStringLiteral("Pair")),
              QStringLiteral("tarvelo:set:") + set.id.toString(QUuid::WithoutBraces).toUpper());
    // Headings are rows of the same list but must not be draggable.
    EXPECT_EQ(dragText(QStringLiteral("PERSONAL LIBRARY")), QString());
}

TEST_F(LibraryFixture, SetsAreReadOnThePoolWhileTheWindowGoesOn)
{
    auto writer = open();
    writer->save(sampleSet(QStringLiteral("Horns")));
    writer.reset();

    // Declared before the library, so it is destroyed after it. Its destructor also opens the gate
    // if an ASSERT ends the test early.
    HeldThreadPool pool;
    auto library = openLoading({}, pool.pool());
    AssetLibraryView view(*library);
    view.resize(320, 400);
    view.show();
    QSignalSpy loaded(library.get(), &PersonalSymbolLibrary::loaded);
    bool signalledOnGuiThread = true;
    // Connected without a receiver object, so the function runs on whichever thread sends the
    // signal. That makes the comparison a check of the sending thread.
    QObject::connect(library.get(), &PersonalSymbolLibrary::changed, [&] {
        signalledOnGuiThread =
            signalledOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The GUI thread handles its events while the reading waits for the pool.
    QTest::qWait(50);
    EXPECT_TRUE(library->isLoading());
    EXPECT_TRUE(library->sets().isEmpty());
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(view.visibleRowTexts().contains(QStringLiteral("Horns")));

    pool.open();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_FALSE(library->isLoading());
    ASSERT_EQ(library->sets().size(), 1);
    EXPECT_EQ(library->sets()[0].name, QStringLiteral("Horns"));
    EXPECT_FALSE(library->error().has_value());
    EXPECT_TRUE(signalledOnGuiThread);
    // The sidebar follows without being told.
    EXPECT_TRUE(view.visibleRowTexts().contains(QStringLiteral("Horns")));
    support::saveScreenshot(view, QStringLiteral("symbol-library-after-load"));

    // Waiting once more, or the event loop running on, announces nothing twice.
    library->waitForLoad();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
}

// A save or delete made while the sets are read stands, whether the reading
// saw the file before or after the change.
TEST_F(TrashFixture, SavesAndDeletesDuringTheLoadAreKept)
{
    enum class Moment { beforeTheFolderIsRead, afterItIsReadBeforeItIsApplied };
    for (const Moment moment : {Moment::beforeTheFolderIsRead, Moment::afterItIsReadBeforeItIsApplied}) {
        SCOPED_TRACE(int(moment));
        // Each moment gets a folder of its own. The test does not create it, so that is left to
        // the library that writes the first sets.
        const QString path = folder.filePath(QStringLiteral("case-%1").arg(int(moment)));
        const SavedSymbolSet kept = sampleSet(QStringLiteral("Old kept"));
        const SavedSymbolSet deleted = sampleSet(QStringLiteral("Old deleted"));
        const SavedSymbolSet renamedOnDisk = sampleSet(QStringLiteral("Old name"));
        {
            // In a block of its own, so the writing library is gone before the one under test
            // reads the folder.
            auto writer = openLoading(path);
            writer->waitForLoad();
            for (const SavedSymbolSet& set : {kept, deleted, renamedOnDisk})
                writer->save(set);
        }

        HeldThreadPool pool;
        auto library = openLoading(path, pool.pool());
        QSignalSpy loaded(library.get(), &PersonalSymbolLibrary::loaded);
        if (moment == Moment::afterItIsReadBeforeItIsApplied) {
            // The worker is done; its result waits for the event loop.
            pool.openAndWait();
            ASSERT_TRUE(library->isLoading());
        }
        // Covers the three kinds of change: a set the folder did not have, a set saved again under
        // an identifier it does have, and the deletion of a set that is not listed yet.
        const SavedSymbolSet added = sampleSet(QStringLiteral("New"));
        library->save(added);
        SavedSymbolSet renamed = renamedOnDisk;
        renamed.name = QStringLiteral("Renamed");
        library->save(renamed);
        library->deleteSet(deleted.id);
        EXPECT_TRUE(library->isLoading());
        QStringList names;
        for (const SavedSymbolSet& set : library->sets())
            names.append(set.name);
        // While the load is running the list holds just what was saved through this library. "Old
        // kept" is on disk but not known yet.
        EXPECT_EQ(names, (QStringList{"New", "Renamed"}));

        // For the second moment the gate is open already and this does nothing. The wait then runs
        // the event loop, which applies the result.
        pool.open();
        ASSERT_TRUE(loaded.wait(30000));
        names.clear();
        for (const SavedSymbolSet& set : library->sets())
            names.append(set.name);
        // The merge adds "Old kept" from the folder, prefers "Renamed" to the "Old name" that was
        // read, and does not bring back the deleted set.
        EXPECT_EQ(names, (QStringList{"New", "Old kept", "Renamed"}));
        EXPECT_FALSE(library->error().has_value());
        EXPECT_FALSE(QFile::exists(QDir(path).filePath(uuidText(deleted.id) + QStringLiteral(".json"))));

        // The loaded entries delete their own files like any other.
        library->deleteSet(kept.id);
        EXPECT_FALSE(QFile::exists(QDir(path).filePath(uuidText(kept.id) + QStringLiteral(".json"))));
        EXPECT_EQ(library->sets().size(), 2);

        // What is on disk is what the library showed.
        auto reopened = openLoading(path);
        reopened->waitForLoad();
        names.clear();
        for (const SavedSymbolSet& set : reopened->sets())
            names.append(set.name);
        EXPECT_EQ(names, (QStringList{"New", "Renamed"}));
    }
}

// The reading holds nothing of the library, so the library may go at any
// point of it; run under the address sanitizer this catches a late result
// delivered to a library that is gone.
TEST_F(LibraryFixture, DestroyingTheLibraryDuringTheLoadIsSafe)
{
    {
        auto writer = open();
        for (int n = 0; n < 8; ++n)
            writer->save(sampleSet(QStringLiteral("Set %1").arg(n)));
    }
    enum class Moment { beforeTheReadingStarts, whileReading, afterReadingBeforeApplying };
    for (const Moment moment :
         {Moment::beforeTheReadingStarts, Moment::whileReading, Moment::afterReadingBeforeApplying}) {
        SCOPED_TRACE(int(moment));
        HeldThreadPool pool;
        auto library = openLoading({}, pool.pool());
        QSignalSpy changed(library.get(), &PersonalSymbolLibrary::changed);
        // Opens the gate without waiting, so how far the worker has got when the library goes is
        // left to chance and can differ from run to run.
        if (moment == Moment::whileReading) pool.open();
        if (moment == Moment::afterReadingBeforeApplying) pool.openAndWait();
        // The library goes while its reading is queued, running or finished but not applied,
        // according to the case.
        library.reset();
        // Lets the reading end after the library is gone and then runs the event loop, which is
        // where a late result would arrive.
        pool.openAndWait();
        QCoreApplication::processEvents();
        // Applying a result would have sent this signal, so none may have been counted.
        EXPECT_EQ(changed.count(), 0);
    }
    // The folder is untouched and reads whole afterwards.
    EXPECT_EQ(open()->sets().size(), 8);
}
