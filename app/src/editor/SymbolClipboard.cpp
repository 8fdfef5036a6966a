/*
 * Carries selected plot items, the rows linked to them and their images between projects through
 * the system clipboard. make gathers the parts from a project, encoded turns them into one JSON
 * object, and write puts that under a private MIME type; read and decode go the other way and give
 * nothing unless the whole object passes the checks. Images are named by the SHA-256 of their
 * bytes, which lets decode verify them and missingAssetEntries tell which ones the receiving
 * project lacks. cutToClipboard builds on make and write and hands back the matching delete
 * command.
 */
#include "editor/SymbolClipboard.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <openssl/evp.h>

#include <cmath>

using namespace rivora;

namespace tarvelo {

namespace {

// Used for writing in compactArray and for reading in decode; the two must agree, or dates would
// shift or fail to decode.
constexpr JsonDateStyle clipboardDates = JsonDateStyle::secondsSinceReferenceDate;
constexpr qsizetype digestLength = 64;
constexpr qsizetype maximumExtensionLength = 16;

// A JSON string literal, quotes included.
QByteArray jsonString(const QString& text)
{
    // The text goes through a one-element array so that Qt does the escaping; cutting off the
    // first and last character then turns ["a"] into "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

template <class T> QByteArray compactArray(const QList<T>& values)
{
    return jsonText(encodeJson(values, clipboardDates), JsonStyle::compact);
}

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isLowerAlphanumeric(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

// Strict standard Base64, padded to a multiple of four characters.
std::optional<QByteArray> fromBase64(const QString& text)
{
    // Qt's decoder accepts text whose padding is missing, so the length is checked here. Empty
    // text passes and gives empty bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    // toLatin1 cannot represent every character, so anything outside ASCII is refused before the
    // conversion could replace it.
    for (QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::move(result.decoded);
}

} // namespace

// Gives 64 lower-case hex digits, or an empty string when the digest cannot be computed.
// isDigestName then fails as well, since 64 characters never equal an empty string.
QString sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString SymbolClipboard::pasteboardType()
{
    static const QString type = QStringLiteral("application/x-org.tarvelo.symbols");
    return type;
}

bool SymbolClipboard::isDigestName(const QString& name, const QByteArray& bytes)
{
    // Splits the length into digest, dot and extension: a name of 68 characters leaves 68 - 64 - 1
    // = 3 for the extension. The range check also guarantees that the indexing below stays inside
    // the name. Hashing comes last because it is the costly step.
    const qsizetype extensionLength = name.size() - digestLength - 1;
    if (extensionLength < 1 || extensionLength > maximumExtensionLength) return false;
    if (name[digestLength] != u'.') return false;
    for (qsizetype i = 0; i < digestLength; ++i)
        if (!isLowerHex(name[i])) return false;
    for (qsizetype i = digestLength + 1; i < name.size(); ++i)
        if (!isLowerAlphanumeric(name[i])) return false;
    return QStringView(name).left(digestLength) == sha256Hex(bytes);
}

std::optional<SymbolClipboard> SymbolClipboard::make(const QSet<QUuid>& selection,
                                                     const RivoraProject& project,
                                                     const EmbeddedAssetFiles& assets, bool isCut)
{
    SymbolClipboard clipboard;
    QSet<QUuid> copied;
    QSet<QString> usedAssets;
    // Walking the project instead of the selection keeps the items in project order and ignores
    // ids the project does not have.
    for (const PlotItem& item : project.items) {
        if (!selection.contains(item.id) || !canSelectItem(project, item)) continue;
        // A cut deletes what it copied, so locked items are left out of it; a plain copy takes
        // them.
        if (isCut && item.isLocked) continue;
        clipboard.items.append(item);
        copied.insert(item.id);
        usedAssets.insert(item.assetID);
    }
    if (clipboard.items.isEmpty()) return std::nullopt;

    // Images are found in two steps: an item's assetID selects the manifest entry by digest, and
    // the entry's filename selects the bytes. An entry without bytes is still copied;
    // missingAssetEntries passes over it later.
    QSet<QString> fileNames;
    for (const AssetManifestEntry& entry : project.assetManifest) {
        if (!usedAssets.contains(entry.sha256)) continue;
        clipboard.assetManifest.append(entry);
        fileNames.insert(entry.filename);
    }
    for (auto it = assets.cbegin(); it != assets.cend(); ++it)
        if (fileNames.contains(it.key())) clipboard.assets.insert(it.key(), it.value());

    // Links are tested against the items actually copied, not the selection, so the rows of a
    // locked item skipped by a cut stay behind too.
    const auto linked = [&](const std::optional<QUuid>& link) { return link && copied.contains(*link); };
    for (const InputChannel& row : project.inputs)
        if (linked(row.plotItemID)) clipboard.inputs.append(row);
    for (const MonitorMix& row : project.monitorMixes)
        if (linked(row.plotItemID)) clipboard.monitorMixes.append(row);
    for (const EquipmentRequirement& row : project.equipmentRequirements)
        if (linked(row.plotItemID)) clipboard.equipment.append(row);
    clipboard.isCut = isCut;
    return clipboard;
}

std::optional<QByteArray> SymbolClipboard::encoded() const
{
    try {
        // Written member by member: the members keep their declared order, and
        // the image bytes go straight into the text as Base64 instead of
        // through a JSON string value of twice their size.
        const QByteArray itemsText = compactArray(items);
        const QByteArray inputsText = compactArray(inputs);
        const QByteArray mixesText = compactArray(monitorMixes);
        const QByteArray equipmentText = compactArray(equipment);
        const QByteArray manifestText = compactArray(assetManifest);

        // An upper bound for the image part, to avoid regrowing the buffer. A UTF-16 unit takes at
        // most six bytes when escaped, six more cover the comma, colon and four quotes, and Base64
        // turns 5 bytes into (5 + 2) / 3 * 4 = 8 characters. The 128 added below covers the fixed
        // text.
        qsizetype imageTextSize = 0;
        for (auto it = assets.cbegin(); it != assets.cend(); ++it)
            imageTextSize += it.key().size() * 6 + 6 + (it.value().size() + 2) / 3 * 4;

        QByteArray out;
        out.reserve(itemsText.size() + inputsText.size() + mixesText.size() + equipmentText.size() +
                    manifestText.size() + imageTextSize + 128);
        out += "{\"items\":";
        out += itemsText;
        out += ",\"inputs\":";
        out += inputsText;
        out += ",\"monitorMixes\":";
        out += mixesText;
        out += ",\"equipment\":";
        out += equipmentText;
        out += ",\"assetManifest\":";
        out += manifestText;
        out += ",\"assets\":{";
        bool first = true;
        for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
            if (!first) out += ',';
            first = false;
            out += jsonString(it.key());
            out += ":\"";
            out += it.value().toBase64();
            out += '"';
        }
        out += "},\"isCut\":";
        out += isCut ? "true" : "false";
        out += '}';
        return out;
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

std::optional<SymbolClipboard> SymbolClipboard::decode(const QByteArray& data)
{
    // Checked before parsing, so oversized data costs no parsing time or memory.
    if (data.size() > maximumDataBytes) return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();

    // The field is optional, and encoded does not write it. When present it must be a whole number
    // no greater than readerVersion; 1.5 is refused like any version too new.
    const QJsonValue version = root.value(QLatin1String("minimumReaderVersion"));
    if (!version.isUndefined()) {
        if (!version.isDouble()) return std::nullopt;
        const double number = version.toDouble();
        if (number != std::floor(number) || number > double(readerVersion)) return std::nullopt;
    }

    // The count is known from the parsed array; no symbol is decoded before it
    // is checked.
    const QJsonValue itemsValue = root.value(QLatin1String("items"));
    if (!itemsValue.isArray()) return std::nullopt;
    const qsizetype itemCount = itemsValue.toArray().size();
    if (itemCount < 1 || itemCount > maximumItemCount) return std::nullopt;

    SymbolClipboard clipboard;
    try {
        const JsonDecoder decoder(root, clipboardDates);
        clipboard.items = decoder.required<QList<PlotItem>>(u"items");
        clipboard.inputs = decoder.required<QList<InputChannel>>(u"inputs");
        clipboard.monitorMixes = decoder.required<QList<MonitorMix>>(u"monitorMixes");
        clipboard.equipment = decoder.required<QList<EquipmentRequirement>>(u"equipment");
        clipboard.assetManifest = decoder.required<QList<AssetManifestEntry>>(u"assetManifest");
        clipboard.isCut = decoder.required<bool>(u"isCut");
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }

    const QJsonValue assetsValue = root.value(QLatin1String("assets"));
    if (!assetsValue.isObject()) return std::nullopt;
    const QJsonObject assets = assetsValue.toObject();
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        std::optional<QByteArray> bytes = fromBase64(it.value().toString());
        // The bytes are hashed again and must match their name. One bad image rejects the whole
        // clipboard, so no partial content reaches a paste.
        if (!bytes || !isDigestName(it.key(), *bytes)) return std::nullopt;
        clipboard.assets.insert(it.key(), std::move(*bytes));
    }
    // An entry whose bytes come along must carry the digest its file is named
    // by, or symbols would show another image than the one they name.
    for (const AssetManifestEntry& entry : clipboard.assetManifest)
        if (clipboard.assets.contains(entry.filename) && !entry.filename.startsWith(entry.sha256 + u'.'))
            return std::nullopt;
    return clipboard;
}

bool SymbolClipboard::write(QClipboard* clipboard) const
{
    if (!clipboard) return false;
    // Encoding comes first: the clipboard takes ownership of the QMimeData, so it is created only
    // once it is sure to be handed over, and a failure leaves the old clipboard content in place.
    std::optional<QByteArray> data = encoded();
    if (!data) return false;
    auto* mime = new QMimeData;
    mime->setData(pasteboardType(), *data);
    clipboard->setMimeData(mime);
    return true;
}

std::optional<SymbolClipboard> SymbolClipboard::read(const QClipboard* clipboard)
{
    if (!clipboard) return std::nullopt;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime || !mime->hasFormat(pasteboardType())) return std::nullopt;
    return decode(mime->data(pasteboardType()));
}

// Looks only at the format and decodes nothing, which keeps it cheap; read can still give none
// after this returned true.
bool SymbolClipboard::canPaste(const QClipboard* clipboard)
{
    if (!clipboard) return false;
    const QMimeData* mime = clipboard->mimeData();
    return mime && mime->hasFormat(pasteboardType());
}

QList<AssetManifestEntry> SymbolClipboard::missingAssetEntries(const RivoraProject& project) const
{
    // Compared by digest, not file name, so an image the project already has is not added again.
    // Entries that came without bytes are left out, as there is nothing to add for them.
    QSet<QString> present;
    for (const AssetManifestEntry& entry : project.assetManifest)
        present.insert(entry.sha256);
    QList<AssetManifestEntry> missing;
    for (const AssetManifestEntry& entry : assetManifest)
        if (!present.contains(entry.sha256) && assets.contains(entry.filename)) missing.append(entry);
    return missing;
}

std::optional<SymbolCut> cutToClipboard(const QSet<QUuid>& selection, const RivoraProject& project,
                                        const EmbeddedAssetFiles& assets, QClipboard* clipboard)
{
    const std::optional<SymbolClipboard> cut = SymbolClipboard::make(selection, project, assets, true);
    // The clipboard is written before a delete command exists, so a failed write cannot cost the
    // user the symbols. The command is only returned here; the caller has to run it.
    if (!cut || !cut->write(clipboard)) return std::nullopt;
    QSet<QUuid> ids;
    // The ids come from what was copied, not from the selection, so locked or unselectable items
    // are not deleted.
    for (const PlotItem& item : cut->items)
        ids.insert(item.id);
    const QString actionName = ids.size() == 1 ? QStringLiteral("Cut Symbol") : QStringLiteral("Cut Symbols");
    return SymbolCut{DocumentCommand::deleteItems(ids), ids, actionName};
}

} // namespace tarvelo
