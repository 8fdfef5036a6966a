/*
 * Turns a document held in memory into the files of a package, and the bytes of a project file
 * back into a checked project. On the way out, makePackage validates the project, passes its
 * images to validateAssets, and only then encodes the manifest and project and adds the shared
 * preview picture. On the way in, decodeProjectData checks size, then version, then content, and
 * returns a project only when every step passed. It receives no image bytes, so it checks just the
 * recorded file names; validateAssets is what looks at the images themselves. Failures are thrown,
 * so neither direction returns a partial result.
 */
#include <RivoraDocument/DocumentPackage.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace rivora {

// The version is 0 and the detail empty for cases that have neither; the factories below fill in
// whichever applies, so a caller can use the value without parsing the message.
RivoraDocumentError::RivoraDocumentError(Case errorCase, const QString& message, qint64 version,
                                         QString detail)
    : RivoraError(message), m_case(errorCase), m_version(version), m_detail(std::move(detail))
{
}

RivoraDocumentError RivoraDocumentError::unsupportedVersion(qint64 minimumReaderVersion)
{
    return {Case::unsupportedVersion,
            QStringLiteral("This document needs a newer version of Tarvelo (schema %1).")
                .arg(minimumReaderVersion),
            minimumReaderVersion,
            {}};
}

RivoraDocumentError RivoraDocumentError::assetTooLarge(const QString& fileName)
{
    return {Case::assetTooLarge,
            QStringLiteral("The embedded asset %1 exceeds the 25 MB limit.").arg(fileName), 0, fileName};
}

RivoraDocumentError RivoraDocumentError::malformedPackage()
{
    return {Case::malformedPackage, QStringLiteral("This is not a valid Tarvelo document."), 0, {}};
}

RivoraDocumentError RivoraDocumentError::missingProject()
{
    return {Case::missingProject, QStringLiteral("The document does not contain project.json."), 0, {}};
}

RivoraDocumentError RivoraDocumentError::packageTooLarge()
{
    return {Case::packageTooLarge,
            QStringLiteral("The document's embedded assets exceed the 100 MB limit."),
            0,
            {}};
}

RivoraDocumentError RivoraDocumentError::projectTooLarge()
{
    return {Case::projectTooLarge, QStringLiteral("The document project exceeds the 10 MB limit."), 0, {}};
}

RivoraDocumentError RivoraDocumentError::readFailed(const QString& reason)
{
    return {Case::readFailed, QStringLiteral("The document could not be read (%1).").arg(reason), 0, reason};
}

RivoraDocumentError RivoraDocumentError::writeFailed(const QString& reason)
{
    return {Case::writeFailed, QStringLiteral("The document could not be saved (%1).").arg(reason), 0,
            reason};
}

RivoraPackageManifest RivoraPackageManifest::fromProject(const RivoraProject& project)
{
    // The values are matched to the fields by position. The two version numbers sit side by side,
    // so swapping them would still compile.
    return RivoraPackageManifest{
        DocumentPackage::formatName, project.schemaVersion,       project.minimumReaderVersion,
        project.metadata.title,      project.metadata.modifiedAt, project.assetManifest,
    };
}

QJsonValue JsonCodable<RivoraPackageManifest>::encode(const RivoraPackageManifest& value,
                                                      const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("format"), value.format);
    writer.write(QStringLiteral("schemaVersion"), value.schemaVersion);
    writer.write(QStringLiteral("minimumReaderVersion"), value.minimumReaderVersion);
    writer.write(QStringLiteral("title"), value.title);
    writer.write(QStringLiteral("modifiedAt"), value.modifiedAt);
    writer.write(QStringLiteral("assets"), value.assets);
    return writer.object();
}

RivoraPackageManifest JsonCodable<RivoraPackageManifest>::decode(const JsonDecoder& d)
{
    return RivoraPackageManifest{
        d.required<QString>(QStringLiteral("format")),
        d.required<qint64>(QStringLiteral("schemaVersion")),
        d.required<qint64>(QStringLiteral("minimumReaderVersion")),
        d.required<QString>(QStringLiteral("title")),
        d.required<QDateTime>(QStringLiteral("modifiedAt")),
        d.required<QList<AssetManifestEntry>>(QStringLiteral("assets")),
    };
}

namespace DocumentPackage {

// Checks one UTF-16 unit at a time, so a character outside the basic plane, such as an emoji, is
// refused even when its surrogate pair is well formed.
bool isSafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull() ||
            c.category() == QChar::Other_Control || c.isSurrogate())
            return false;
    }
    // A name the file system would store under other bytes (or that does not
    // fit one directory entry) cannot be read back under the same key.
    const QByteArray encoded = QFile::encodeName(name);
    // The limit counts encoded bytes, not characters: where names are stored as UTF-8, 200 letters
    // "é" take 400 bytes and are refused.
    return encoded.size() <= 255 && QFile::decodeName(encoded) == name;
}

// Runs from cheap to costly: names, then byte sizes, then the images themselves, so oversized data
// is refused before any image is examined. A manifest entry without a matching file is not
// reported here.
void validateAssets(const EmbeddedAssetFiles& assets, const RivoraProject& project)
{
    // Names first: nothing is joined to a path or looked up before every
    // name is known to be one plain component.
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it)
        if (!isSafeFileName(it.key())) throw RivoraDocumentError::malformedPackage();
    for (const AssetManifestEntry& entry : project.assetManifest)
        if (!isSafeFileName(entry.filename)) throw RivoraDocumentError::malformedPackage();

    qint64 totalBytes = 0;
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it) {
        if (it.value().size() > maximumAssetBytes) throw RivoraDocumentError::assetTooLarge(it.key());
        totalBytes += it.value().size();
        // Tested after each addition, so the sum never exceeds the limit by more than one asset. A
        // total exactly at the limit passes.
        if (totalBytes > maximumAggregateAssetBytes) throw RivoraDocumentError::packageTooLarge();
    }

    // The first manifest entry that names a file gives its media type.
    QHash<QString, QString> mediaTypes;
    for (const AssetManifestEntry& entry : project.assetManifest)
        if (!mediaTypes.contains(entry.filename)) mediaTypes.insert(entry.filename, entry.mediaType);

    qint64 totalPixels = 0;
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it) {
        const auto type = mediaTypes.constFind(it.key());
        // An image the manifest does not mention is still validated, with no media type to compare
        // against.
        const std::optional<QString> mediaType =
            type == mediaTypes.constEnd() ? std::nullopt : std::optional<QString>(*type);
        totalPixels += EmbeddedAssetSafety::validate(it.value(), mediaType);
        // Images that each pass alone can still fail together, because the pixel total runs across
        // the whole document.
        if (totalPixels > RasterAssetSafety::maximumAggregatePixels)
            throw DocumentValidationError::imageTooLarge();
    }
}

QString projectTooLargeAdvice()
{
    return QStringLiteral("To save it, remove some symbols or shorten long labels until the project is "
                          "under the limit.");
}

RivoraProject decodeProjectData(const QByteArray& projectJson)
{
    // Comes before parsing, so the size of the input bounds the work and memory the parser can be
    // made to spend.
    if (projectJson.size() > maximumProjectBytes) throw RivoraDocumentError::projectTooLarge();
    const QJsonValue json = parseJsonText(projectJson);
    // The version a document needs is looked at before the rest is decoded: a
    // newer document may have changed any other field.
    if (json.isObject()) {
        // A missing key gives an undefined value, which is not a number; no version is then known,
        // and the full decoding deals with the absence.
        const QJsonValue version = json.toObject().value(QStringLiteral("minimumReaderVersion"));
        std::optional<qint64> needed;
        try {
            if (version.isDouble()) needed = decodeJson<qint64>(version);
        } catch (const JsonCodingError&) {
            // Not a whole number: full decoding reports it below.
        }
        if (needed && *needed > readerVersion) throw RivoraDocumentError::unsupportedVersion(*needed);
    }
    RivoraProject project = decodeJson<RivoraProject>(json, JsonDateStyle::iso8601);
    // Tests the decoded value as well, so that no project needing a newer reader is returned,
    // whatever the early look found.
    if (project.minimumReaderVersion > readerVersion)
        throw RivoraDocumentError::unsupportedVersion(project.minimumReaderVersion);
    DocumentValidation::validate(project);
    // The names the project records for its images are checked before any
    // image file is looked at.
    for (const AssetManifestEntry& entry : project.assetManifest)
        if (!isSafeFileName(entry.filename)) throw RivoraDocumentError::malformedPackage();
    return project;
}

PackageFiles makePackage(const RivoraDocumentSnapshot& snapshot)
{
    DocumentValidation::validate(snapshot.project);
    validateAssets(snapshot.assets, snapshot.project);
    PackageFiles files;
    files.manifest = encodeJsonData(RivoraPackageManifest::fromProject(snapshot.project), JsonStyle::package);
    // The date style must stay the one decodeProjectData reads with, or saved projects would not
    // open again.
    const QJsonValue project = encodeJson(snapshot.project, JsonDateStyle::iso8601);
    files.project = jsonText(project, JsonStyle::package);
    // A project whose indented text is over the limit is written without the
    // indentation (every reader takes both), so that what opened also saves.
    if (files.project.size() > maximumProjectBytes) files.project = jsonText(project, JsonStyle::compact);
    // Measures whichever text was kept. With the 10 MB limit the message names, 12 MB indented and
    // 8 MB compact is saved as compact, while 11 MB compact is refused.
    if (files.project.size() > maximumProjectBytes) throw RivoraDocumentError::projectTooLarge();
    files.preview = makePreviewImage();
    files.assets = snapshot.assets;
    return files;
}

// The static is initialised once even when several threads arrive together. If drawing or encoding
// fails the result is empty bytes, and makePackage carries on with an empty preview.
QByteArray makePreviewImage()
{
    // The same picture for every project, so it is drawn once.
    static const QByteArray png = [] {
        constexpr int width = 640;
        constexpr int height = 420;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return QByteArray();
        image.fill(QColor::fromRgbF(0.975f, 0.97f, 0.94f));
        {
            // The inner block ends the painter before the image is encoded, so all drawing is
            // finished by then.
            QPainter painter(&image);
            // Drawn from a y-up layout: a rectangle at y (from the bottom)
            // of height h starts at height - y - h from the top.
            const auto fromBottom = [](double x, double y, double w, double h) {
                // The frame at y 58 with height 304 starts at 420 - 58 - 304 = 58 from the top,
                // and the strip at y 46 with height 7 starts at 367.
                return QRectF(x, height - y - h, w, h);
            };
            QPen frame(QColor::fromRgbF(0.02f, 0.12f, 0.16f));
            // The stroke is centred on the rectangle's edge, so it reaches 2 pixels outwards: the
            // frame's lower edge at 362 extends to 364, leaving 3 pixels before the strip.
            frame.setWidthF(4);
            frame.setJoinStyle(Qt::MiterJoin);
            painter.setPen(frame);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(fromBottom(48, 58, 544, 304));
            painter.fillRect(fromBottom(48, 46, 544, 7), QColor::fromRgbF(0.0f, 0.79f, 0.65f));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) return QByteArray();
        return bytes;
    }();
    return png;
}

} // namespace DocumentPackage

} // namespace rivora
