/*
 * Builds a document snapshot in memory and gives the tests small helpers to plant, read and list
 * files on disk. The snapshot is filled in order: project, then image bytes, then the manifest,
 * whose sizes are taken from those bytes. Its ids are new on every call, so a test that compares
 * what it saved with what it reads back has to keep the snapshot it wrote.
 */
#pragma once

// Snapshots and package directories made by the tests themselves.

#include <RivoraDocument/DocumentPackage.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rivora::testing {

// Whole seconds: the package stores dates to the second.
inline QDateTime fixedDate(int day)
{
    return QDateTime(QDate(2026, 3, day), QTime(20, 15, 30), QTimeZone::utc());
}

inline AssetManifestEntry manifestEntry(const QString& fileName, const QByteArray& bytes,
                                        const QString& mediaType)
{
    // The size is the one value here taken from the bytes; the first field is 64 zero characters
    // whatever the content.
    return AssetManifestEntry{QString(64, QLatin1Char('0')), fileName, mediaType, bytes.size()};
}

// A valid project with a few items and records, and three embedded images:
// two PNGs (one named by the manifest, one not) and a PDF page.
inline RivoraDocumentSnapshot sampleSnapshot()
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Spring Tour / Main Stage");
    project.metadata.createdAt = fixedDate(1);
    project.metadata.modifiedAt = fixedDate(2);
    project.metadata.eventDate = fixedDate(20);
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < 3; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::custom;
        item.assetID = QStringLiteral("tvl.instrument.drums.v1");
        // The items stand at x = -2000.5, -1000.5 and -0.5, turned by 0, 45 and 90 degrees. Halves
        // and quarters are exact in binary, so they add no rounding of their own to a comparison.
        item.position = {-2000.5 + i * 1000, 1500.25};
        item.size = {800, 600};
        item.rotationDegrees = 45.0 * i;
        item.layerID = layer;
        item.label = QStringLiteral("Item %1").arg(i);
        // Just the middle item gets a riser height, so the sample holds items with and without
        // one.
        if (i == 1) item.riserHeightMillimeters = 400;
        project.items.append(item);
    }
    // The last field refers to the first item by id, so the items must exist by now.
    project.inputs = {InputChannel{QUuid::createUuid(),
                                   1,
                                   QStringLiteral("Kick"),
                                   QStringLiteral("Beta 91"),
                                   {},
                                   false,
                                   {},
                                   project.items[0].id}};
    project.notes = {
        ProjectNote{QUuid::createUuid(), QStringLiteral("Power"), QStringLiteral("Two 16 A lines.")}};

    RivoraDocumentSnapshot snapshot;
    snapshot.assets.insert(QStringLiteral("a.png"), pngImage(40, 30, Qt::green));
    snapshot.assets.insert(QStringLiteral("unlisted.png"), pngImage(12, 12, Qt::blue));
    snapshot.assets.insert(QStringLiteral("page.pdf"), qtPdf(300, 200));
    // Comes after the inserts: looking up a name not yet there would add an empty asset and record
    // size 0.
    project.assetManifest = {
        manifestEntry(QStringLiteral("a.png"), snapshot.assets[QStringLiteral("a.png")],
                      QStringLiteral("image/png")),
        manifestEntry(QStringLiteral("page.pdf"), snapshot.assets[QStringLiteral("page.pdf")],
                      QStringLiteral("application/pdf")),
    };
    snapshot.project = project;
    return snapshot;
}

// A failed ASSERT leaves this helper but not the calling test, which carries on.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    // A file that cannot be opened and an empty one both give an empty result.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A PNG whose header declares width × height, padded to exactly `size` bytes.
inline QByteArray paddedPng(qsizetype size, quint32 width = 1, quint32 height = 1)
{
    // The size must be at least the header's length, as padding can only add bytes.
    QByteArray bytes = pngHeaderOnly(width, height);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Every entry below a directory (hidden ones too), as relative paths.
inline QStringList listTree(const QString& root)
{
    QStringList entries;
    QDir dir(root);
    // Hidden entries count because an interrupted save leaves its folders under names that start
    // with a dot.
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : dir.entryInfoList(filter, QDir::Name)) {
        entries.append(info.fileName());
        // A linked folder is listed but not entered, so a link to a parent cannot recurse forever.
        // Folders come before their contents, as in "Assets", "Assets/a.png".
        if (info.isDir() && !info.isSymLink())
            for (const QString& child : listTree(info.filePath()))
                entries.append(info.fileName() + QLatin1Char('/') + child);
    }
    return entries;
}

} // namespace rivora::testing
