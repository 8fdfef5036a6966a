#pragma once

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/RivoraError.h>
#include <RivoraCore/RivoraProject.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace rivora {

// A failure to read or write a document package. Each case has one fixed
// message; the two file-system cases add the system's reason.
class RivoraDocumentError : public RivoraError {
public:
    enum class Case {
        unsupportedVersion,
        assetTooLarge,
        malformedPackage,
        missingProject,
        packageTooLarge,
        projectTooLarge,
        readFailed,  // the file system refused to hand over a file
        writeFailed, // the file system refused to store the package
    };

    static RivoraDocumentError unsupportedVersion(qint64 minimumReaderVersion);
    static RivoraDocumentError assetTooLarge(const QString& fileName);
    static RivoraDocumentError malformedPackage();
    static RivoraDocumentError missingProject();
    static RivoraDocumentError packageTooLarge();
    static RivoraDocumentError projectTooLarge();
    static RivoraDocumentError readFailed(const QString& reason);
    static RivoraDocumentError writeFailed(const QString& reason);

    Case errorCase() const { return m_case; }
    // The schema version of unsupportedVersion.
    qint64 version() const { return m_version; }
    // The file name of assetTooLarge, or the reason of readFailed and writeFailed.
    const QString& detail() const { return m_detail; }

    bool operator==(const RivoraDocumentError& other) const
    {
        return m_case == other.m_case && m_version == other.m_version && m_detail == other.m_detail;
    }

private:
    RivoraDocumentError(Case errorCase, const QString& message, qint64 version, QString detail);

    Case m_case;
    qint64 m_version;
    QString m_detail;
};

// A project with its embedded image files by file name: what a package is
// read into and written from.
struct RivoraDocumentSnapshot {
    RivoraProject project;
    EmbeddedAssetFiles assets;

    bool operator==(const RivoraDocumentSnapshot&) const = default;
};

// "manifest.json": a summary of the package for other readers. Written with
// every package, never read back by this system.
struct RivoraPackageManifest {
    QString format;
    qint64 schemaVersion = 0;
    qint64 minimumReaderVersion = 0;
    QString title;
    QDateTime modifiedAt;
    QList<AssetManifestEntry> assets;

    static RivoraPackageManifest fromProject(const RivoraProject& project);

    bool operator==(const RivoraPackageManifest&) const = default;
};

template <> struct JsonCodable<RivoraPackageManifest> {
    static QJsonValue encode(const RivoraPackageManifest& value, const JsonEncoder& encoder);
    static RivoraPackageManifest decode(const JsonDecoder& decoder);
};

// What a package held when it was last read or written, told by its project
// file: its size, its modification time and the SHA-256 digest of its bytes.
// The project file names every image by its digest, so the same project file
// means the same package.
struct PackageStamp {
    qint64 projectSize = -1;        // -1: the package has no readable project file
    qint64 modifiedNanoseconds = 0; // since the epoch
    QByteArray projectDigest;

    // Whether the two stamps were taken of the same content; the time alone
    // (a copy put back, a sync that rewrote the same bytes) does not count.
    bool sameContentAs(const PackageStamp& other) const
    {
        return projectSize == other.projectSize && projectDigest == other.projectDigest;
    }
    bool operator==(const PackageStamp&) const = default;
};

// Reading, checking and writing document packages: directories with the
// extension "tarvelo" holding "manifest.json", "project.json", "preview.png"
// and a folder "Assets" with one file per embedded image. Everything here
// works on values only and may run on any thread.
namespace DocumentPackage {

inline constexpr qint64 maximumProjectBytes = 10'485'760;
inline constexpr qint64 maximumAssetBytes = 26'214'400;
inline constexpr qint64 maximumAggregateAssetBytes = 104'857'600;
// The highest minimumReaderVersion this build opens.
inline constexpr qint64 readerVersion = RivoraProject::currentSchemaVersion;

inline constexpr QLatin1String fileExtension{"tarvelo"};
inline constexpr QLatin1String manifestFileName{"manifest.json"};
inline constexpr QLatin1String projectFileName{"project.json"};
inline constexpr QLatin1String previewFileName{"preview.png"};
inline constexpr QLatin1String assetsDirectoryName{"Assets"};
inline constexpr QLatin1String formatName{"Tarvelo"};

// The files of one package, ready to be stored.
struct PackageFiles {
    QByteArray manifest;
    QByteArray project;
    QByteArray preview; // may be empty
    EmbeddedAssetFiles assets;
};

// Checks a snapshot (validation, the embedded images, the project size) and
// encodes its files. "project.json" is indented unless that text is over
// maximumProjectBytes, in which case it is written compact; only a compact
// text over the limit too fails, with projectTooLarge. Throws
// DocumentValidationError, RivoraDocumentError or JsonCodingError.
PackageFiles makePackage(const RivoraDocumentSnapshot& snapshot);

// What the user can do about a project that is over maximumProjectBytes even
// written compact, in plain words.
QString projectTooLargeAdvice();

// Reads and checks the text of "project.json": size, then the version it
// needs (looked at before anything else is decoded, so a newer document is
// reported as such whatever else changed in it), then decoding, validation
// and the file names the project records for its images.
RivoraProject decodeProjectData(const QByteArray& projectJson);

// The embedded-image check shared by reading, writing and the document's
// edits: safe file names, byte limits, then each image's header with the
// media type the project's manifest records for it, and the pixel total.
void validateAssets(const EmbeddedAssetFiles& assets, const RivoraProject& project);

// True for a name that is one plain path component: not empty, not "." or
// "..", without "/", NUL or control characters, and stored unchanged as a
// file name.
bool isSafeFileName(const QString& name);

// The placeholder picture of every package, as PNG bytes (empty if it cannot
// be made).
QByteArray makePreviewImage();

// Reads the package directory at `path`. Follows no symbolic link, reads only
// regular files, checks each size before reading, and never opens a FIFO or
// a device. Image file names must be valid UTF-8. When nothing is at `path`
// but a save that was interrupted between its two renames left the previous
// package beside it, puts that back first. Once the package has been read, the
// hidden folders that stopped saves of it left beside it are removed (see
// writePackage). Throws RivoraDocumentError, DocumentValidationError or
// JsonCodingError, all of them RivoraErrors. `stamp`, when given, receives
// the stamp of the project file that was read.
RivoraDocumentSnapshot readPackage(const QString& path, PackageStamp* stamp = nullptr);

// The stamp of the package at `path` as it is now, reading only its project
// file (following no symbolic link); none when nothing is at `path`. A
// package without a readable project file gets a stamp of size -1.
std::optional<PackageStamp> readStamp(const QString& path);

// Checks the snapshot and stores it as the package at `path`. The new package
// is written completely in a hidden folder beside the old one and then
// swapped in, so a failed save leaves the previous package as it was, and an
// interrupted one leaves it where the next readPackage finds it. A save holds
// a lock on its folders while it runs; after a save, folders of earlier saves
// of this package that nobody holds and that are older than a minute are
// removed. A `path` that is a symbolic link is refused with a write error:
// the package is never saved anywhere but where it is read from. Returns the
// stamp of the project file it wrote.
PackageStamp writePackage(const RivoraDocumentSnapshot& snapshot, const QString& path);

// Whether a save may put a package at `path`, following links: nothing is
// there, or a package is (a directory with a readable project file).
// Anything else (a file, a folder of other things, a device) is not the
// user's project and must not be replaced by one.
bool isPackageOrAbsent(const QString& path);

} // namespace DocumentPackage

} // namespace rivora
