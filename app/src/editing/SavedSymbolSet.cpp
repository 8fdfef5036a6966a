/*
 * Cuts the selected symbols of a project into a small project of their own, turns that set into
 * JSON and back, and merges it into another project. `make` builds a set from live data, while
 * `decode` rebuilds one from stored text and leaves its content to `checkContent`, which has to
 * run before such a set is placed. `instantiate` works on copies and returns them, so neither the
 * set nor the target passed in is changed. Symbols refer to images by digest, and the image bytes
 * are found by the file name in the manifest entry with that digest.
 */
#include "editing/SavedSymbolSet.h"

#include "editing/ProductionRecords.h"
#include "editing/SymbolClipboard.h"

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraError.h>

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

using namespace rivora;

namespace tarvelo {

namespace {

// Set files write every "/" as "\/", and the Base64 of their images is full
// of slashes; Qt's JSON reader takes a far slower path for strings holding
// escapes. The text is handed over with those escapes undone: in JSON every
// backslash starts a two-character escape, so each pair is copied as it is
// except "\/", which becomes "/". The parsed values are the same.
QByteArray withPlainSlashes(const QByteArray& text)
{
    if (!text.contains("\\/")) return text;
    QByteArray result;
    result.reserve(text.size());
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        // Jumping from backslash to backslash copies the long Base64 runs in blocks. Pairs are
        // taken from the left, so in `\\/` the first two characters are an escaped backslash and
        // the slash after them is already plain.
        const auto* backslash = static_cast<const char*>(std::memchr(p, '\\', std::size_t(end - p)));
        if (!backslash) {
            result.append(p, end - p);
            break;
        }
        result.append(p, backslash - p);
        // A lone backslash at the very end has no partner to read; it is passed on as it is and
        // left to the JSON parser.
        if (end - backslash < 2) {
            result.append(backslash, end - backslash);
            break;
        }
        if (backslash[1] == '/')
            result.append('/');
        else
            result.append(backslash, 2);
        p = backslash + 2;
    }
    return result;
}

// `name` for the bytes when the target holds nothing else under it; else
// the digest name; else the digest name with a number added.
QString freeImageName(const QString& name, const QString& digest, const QByteArray& bytes,
                      const EmbeddedAssetFiles& stored)
{
    // A name already holding the same bytes also fits, because storing them again changes nothing.
    const auto fits = [&](const QString& candidate) {
        const auto it = stored.constFind(candidate);
        return it == stored.constEnd() || *it == bytes;
    };
    if (fits(name)) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (fits(digest + extension)) return digest + extension;
    // With digest "ab12", a taken "kick.png" leads to "ab12.png", then "ab12-2.png", "ab12-3.png"
    // and so on. The loop ends because `stored` holds a finite number of names.
    for (int n = 2;; ++n) {
        const QString candidate = digest + u'-' + QString::number(n) + extension;
        if (fits(candidate)) return candidate;
    }
}

// Rows without a symbol link are dropped along with those linked outside the selection; the order
// of the rest is kept.
template <class Row> QList<Row> linkedRows(const QList<Row>& rows, const QSet<QUuid>& selection)
{
    QList<Row> kept;
    for (const Row& row : rows)
        if (row.plotItemID && selection.contains(*row.plotItemID)) kept.append(row);
    return kept;
}

// Appends copies of `rows` to `target` with new ids and their symbol links
// remapped; with `number`, the copies are numbered on after the numbers
// `target` already uses.
template <class Row, class Remap>
void appendCopies(QList<Row>& target, const QList<Row>& rows, const Remap& remap,
                  std::optional<qint64> Row::*number = nullptr)
{
    QList<qint64> used;
    if (number)
        for (const Row& row : target)
            if (row.*number) used.append(*(row.*number));
    for (const Row& row : rows) {
        Row copy = row;
        copy.id = QUuid::createUuid();
        copy.plotItemID = remap(row.plotItemID);
        if (number) {
            // Each number given out joins `used` at once, so copies made in the same call differ
            // too: after 1, 2 and 5 in the target, two copies get 6 and 7, whatever numbers they
            // had in the set.
            copy.*number = nextRecordNumber(used);
            used.append(*(copy.*number));
        }
        target.append(copy);
    }
}

} // namespace

SavedSymbolSet SavedSymbolSet::make(const QString& name, const RivoraProject& source,
                                    const EmbeddedAssetFiles& sourceAssets, const QSet<QUuid>& selection)
{
    SavedSymbolSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    RivoraProject& project = set.project;
    // Starting from the whole source carries over each field that is not replaced below, so a
    // project field added later ends up in sets unless it is reset here.
    project = source;
    project.items.clear();
    QSet<QUuid> kept;
    // The ids are gathered before any symbol is copied because a support may come later in the
    // list than the symbol it carries. Selected ids that match no symbol drop out here.
    for (const PlotItem& item : source.items)
        if (selection.contains(item.id)) kept.insert(item.id);
    QSet<QString> assetIDs;
    for (const PlotItem& item : source.items) {
        if (!kept.contains(item.id)) continue;
        PlotItem copy = item;
        copy.groupID.reset();
        if (copy.supportItemID && !kept.contains(*copy.supportItemID)) copy.supportItemID.reset();
        assetIDs.insert(copy.assetID);
        project.items.append(copy);
    }
    project.groups.clear();
    project.inputs = linkedRows(source.inputs, kept);
    project.monitorMixes = linkedRows(source.monitorMixes, kept);
    project.equipmentRequirements = linkedRows(source.equipmentRequirements, kept);
    project.notes.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    project.metadata = ProjectMetadata{};
    project.metadata.title = name;
    project.metadata.revision = QStringLiteral("1");
    project.metadata.createdAt = now;
    project.metadata.modifiedAt = now;
    project.assetManifest.clear();
    for (const AssetManifestEntry& entry : source.assetManifest) {
        // An entry is kept even when `sourceAssets` has no bytes for it; the set then holds the
        // entry without an image.
        if (!assetIDs.contains(entry.sha256)) continue;
        project.assetManifest.append(entry);
        if (const auto it = sourceAssets.constFind(entry.filename); it != sourceAssets.constEnd())
            set.assets.insert(entry.filename, *it);
    }
    return set;
}

RivoraDocumentSnapshot SavedSymbolSet::instantiate(const RivoraProject& into,
                                                   const EmbeddedAssetFiles& targetAssets, const QUuid& layer,
                                                   const StagePoint& point) const
{
    RivoraProject target = into;
    QHash<QUuid, QUuid> newIDs;
    // All new ids exist before the first copy is made, so a support link can be remapped whichever
    // of the two symbols comes first.
    for (const PlotItem& item : project.items)
        newIDs.insert(item.id, QUuid::createUuid());
    const auto remap = [&](const std::optional<QUuid>& old) -> std::optional<QUuid> {
        if (!old) return std::nullopt;
        const auto it = newIDs.constFind(*old);
        // A link to a symbol outside the set comes out empty, so no copy points at an id from the
        // source document.
        return it == newIDs.constEnd() ? std::nullopt : std::optional<QUuid>(*it);
    };

    // The centre is taken from the symbols' positions, not their sizes. Symbols at x 2 and 6 have
    // their centre at 4; placed at x 10 they land at 8 and 12, keeping their distance.
    double cx = 0, cy = 0;
    if (!project.items.isEmpty()) {
        double minX = project.items.first().position.x, maxX = minX;
        double minY = project.items.first().position.y, maxY = minY;
        for (const PlotItem& item : project.items) {
            minX = std::min(minX, item.position.x);
            maxX = std::max(maxX, item.position.x);
            minY = std::min(minY, item.position.y);
            maxY = std::max(maxY, item.position.y);
        }
        cx = (minX + maxX) / 2;
        cy = (minY + maxY) / 2;
    }
    // The id is chosen before the copies are made because each copy stores it, while the group in
    // turn lists the ids of the copies. Both sides have to agree.
    const std::optional<QUuid> groupID =
        project.items.size() >= 2 ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt;

    PlotGroup group;
    for (const PlotItem& item : project.items) {
        PlotItem copy = item;
        copy.id = newIDs.value(item.id);
        copy.supportItemID = remap(item.supportItemID);
        copy.layerID = layer;
        copy.groupID = groupID;
        copy.isLocked = false;
        copy.position = StagePoint{point.x + item.position.x - cx, point.y + item.position.y - cy};
        target.items.append(copy);
        group.itemIDs.append(copy.id);
    }
    if (groupID) {
        group.id = *groupID;
        group.name = name;
        target.groups.append(group);
    }

    // The member pointer names the field to renumber. Equipment rows pass none, so their fields
    // are copied unchanged apart from id and link.
    appendCopies(target.inputs, project.inputs, remap, &InputChannel::channel);
    appendCopies(target.monitorMixes, project.monitorMixes, remap, &MonitorMix::number);
    appendCopies(target.equipmentRequirements, project.equipmentRequirements, remap);

    // Only the images of the entries this set adds come along; an entry whose
    // digest the target already has keeps the target's bytes.
    EmbeddedAssetFiles merged = targetAssets;
    QSet<QString> digests;
    for (const AssetManifestEntry& entry : target.assetManifest)
        digests.insert(entry.sha256);
    // The entry is a copy because its file name may change below. Adding its digest to `digests`
    // also skips a second entry of the set with the same digest.
    for (AssetManifestEntry entry : project.assetManifest) {
        if (digests.contains(entry.sha256)) continue;
        digests.insert(entry.sha256);
        if (const auto it = assets.constFind(entry.filename); it != assets.constEnd()) {
            // The name is tested against `merged`, not `targetAssets`, so images added in earlier
            // rounds count as taken. Entry and bytes must get the same new name, or the image
            // could no longer be found.
            entry.filename = freeImageName(entry.filename, entry.sha256, *it, merged);
            merged.insert(entry.filename, *it);
        }
        target.assetManifest.append(entry);
    }
    target.metadata.modifiedAt = QDateTime::currentDateTimeUtc();
    return RivoraDocumentSnapshot{target, merged};
}

QByteArray SavedSymbolSet::encoded() const
{
    QJsonObject images;
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it)
        images.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(id));
    object.insert(QStringLiteral("name"), name);
    // `decode` has to read with this same date style, so the two must be changed together.
    object.insert(QStringLiteral("project"), encodeJson(project, JsonDateStyle::secondsSinceReferenceDate));
    object.insert(QStringLiteral("assets"), images);
    // Forward slashes are written escaped; outside strings JSON has none.
    return jsonText(object, JsonStyle::compact).replace("/", "\\/");
}

SavedSymbolSet SavedSymbolSet::decode(const QByteArray& data)
{
    const QJsonValue json = parseJsonText(withPlainSlashes(data));
    if (!json.isObject()) throw RivoraError(QStringLiteral("The set file is not a JSON object."));
    const QJsonObject object = json.toObject();
    // Presence is checked before type, so a missing member is named in the message while a member
    // of the wrong type counts as damage.
    for (const char* member : {"id", "name", "project", "assets"})
        if (!object.contains(QLatin1String(member)))
            throw RivoraError(
                QStringLiteral("The set file lacks \u201C%1\u201D.").arg(QLatin1String(member)));
    SavedSymbolSet set;
    const std::optional<QUuid> id = uuidFromText(object.value(QStringLiteral("id")).toString());
    if (!id || !object.value(QStringLiteral("name")).isString() ||
        !object.value(QStringLiteral("assets")).isObject())
        throw RivoraError(QStringLiteral("The set file is damaged."));
    set.id = *id;
    set.name = object.value(QStringLiteral("name")).toString();
    set.project = decodeJson<RivoraProject>(object.value(QStringLiteral("project")),
                                            JsonDateStyle::secondsSinceReferenceDate);
    const QJsonObject images = object.value(QStringLiteral("assets")).toObject();
    for (auto it = images.constBegin(); it != images.constEnd(); ++it) {
        if (!it.value().isString()) throw RivoraError(QStringLiteral("The set file is damaged."));
        // Without the abort option Qt skips characters that are not Base64, and a damaged image
        // would decode to different bytes without an error.
        const auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw RivoraError(QStringLiteral("The set file is damaged."));
        set.assets.insert(it.key(), *decoded);
    }
    return set;
}

void SavedSymbolSet::checkContent() const
{
    // The version is compared before validation, so a set from a newer program gets this message
    // and not some validation error about content unknown here.
    if (project.minimumReaderVersion > RivoraProject::currentSchemaVersion)
        throw RivoraError(QStringLiteral("The set was saved by a newer version of Tarvelo."));
    DocumentValidation::validate(project);
    QHash<QString, QString> digestByName;
    for (const AssetManifestEntry& entry : project.assetManifest)
        digestByName.insert(entry.filename, entry.sha256);
    // The loop runs over the images, so each one needs an entry with its name and the digest of
    // its actual bytes. An entry without an image is not refused here, which matches what `make`
    // can produce.
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it) {
        const auto digest = digestByName.constFind(it.key());
        if (!SymbolClipboard::isDigestName(it.key(), it.value()) || digest == digestByName.constEnd() ||
            *digest != sha256Hex(it.value()))
            throw RivoraError(QStringLiteral("An image of the set does not match its name."));
        RasterAssetSafety::validate(it.value());
    }
}

} // namespace tarvelo
