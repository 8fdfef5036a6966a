#include "editing/SymbolClipboard.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

using namespace rivora;

namespace tarvelo {

namespace {

constexpr JsonDateStyle clipboardDates = JsonDateStyle::secondsSinceReferenceDate;
constexpr qsizetype digestLength = 64;
constexpr qsizetype maximumExtensionLength = 16;

// A JSON string literal, quotes included.
QByteArray jsonString(const QString& text)
{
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

// Strict standard Base64, padded to a multiple of four characters: the
// decoder stops at the first character outside the alphabet.
std::optional<QByteArray> fromBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), text.size()),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::move(result.decoded);
}

std::optional<QByteArray> fromBase64(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    const QByteArray latin1 = text.toLatin1();
    return fromBase64(QByteArrayView(latin1));
}

// ---- Reading the coded form ---------------------------------------------------
//
// A small scanner over the top-level object: it finds where each member's
// value lies without copying it. Only what it finds is trusted: every value
// but the images is then parsed by the JSON parser, and the images are read
// by the strict grammar below.

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : m_data(text.constData()), m_size(text.size()) {}

    qsizetype position() const { return m_at; }
    bool atEnd() const { return m_at >= m_size; }
    char peek() const { return atEnd() ? '\0' : m_data[m_at]; }
    void skipSpace()
    {
        while (!atEnd() && isJsonSpace(m_data[m_at]))
            ++m_at;
    }
    bool take(char c)
    {
        skipSpace();
        if (peek() != c) return false;
        ++m_at;
        return true;
    }
    // A string, quotes included; escapes are skipped, not read.
    std::optional<Span> string()
    {
        skipSpace();
        if (peek() != '"') return std::nullopt;
        const qsizetype begin = m_at++;
        while (!atEnd()) {
            const char c = m_data[m_at++];
            if (c == '"') return Span{begin, m_at};
            if (c == '\\') ++m_at;
        }
        return std::nullopt;
    }
    // Any value: strings and nested containers are followed to their end.
    std::optional<Span> value()
    {
        skipSpace();
        const qsizetype begin = m_at;
        const char first = peek();
        if (first == '"') return string();
        if (first == '{' || first == '[') {
            qsizetype depth = 0;
            while (!atEnd()) {
                const char c = m_data[m_at];
                if (c == '"') {
                    if (!string()) return std::nullopt;
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']') {
                    if (--depth == 0) return Span{begin, m_at};
                }
            }
            return std::nullopt;
        }
        while (!atEnd() && !isJsonSpace(peek()) && peek() != ',' && peek() != '}' && peek() != ']')
            ++m_at;
        if (m_at == begin) return std::nullopt;
        return Span{begin, m_at};
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

// The text of a JSON string literal read by the JSON parser itself.
std::optional<QString> stringValue(const QByteArray& text, Span span)
{
    QByteArray wrapped;
    wrapped.reserve(span.end - span.begin + 2);
    wrapped += '[';
    wrapped += QByteArrayView(text.constData() + span.begin, span.end - span.begin);
    wrapped += ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonValue value = document.array().at(0);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

struct TopLevelSplit {
    QByteArray rest;            // the object without its "assets" member
    std::optional<Span> assets; // where the "assets" value lies
};

std::optional<TopLevelSplit> splitTopLevel(const QByteArray& text)
{
    Scanner scanner(text);
    if (!scanner.take('{')) return std::nullopt;
    TopLevelSplit split;
    split.rest += '{';
    bool first = true;
    if (!scanner.take('}')) {
        do {
            const std::optional<Span> key = scanner.string();
            if (!key || !scanner.take(':')) return std::nullopt;
            const std::optional<Span> value = scanner.value();
            if (!value) return std::nullopt;
            const QByteArrayView keyText(text.constData() + key->begin, key->end - key->begin);
            if (keyText == QByteArrayView("\"assets\"")) {
                split.assets = value;
                continue;
            }
            if (!first) split.rest += ',';
            first = false;
            split.rest += keyText;
            split.rest += ':';
            split.rest += QByteArrayView(text.constData() + value->begin, value->end - value->begin);
        } while (scanner.take(','));
        if (!scanner.take('}')) return std::nullopt;
    }
    scanner.skipSpace();
    if (!scanner.atEnd()) return std::nullopt;
    split.rest += '}';
    return split;
}

// The images: an object of names and Base64 texts, each name checked against
// the digest of its bytes.
std::optional<EmbeddedAssetFiles> readImages(const QByteArray& text, Span span)
{
    const QByteArray object = QByteArray::fromRawData(text.constData() + span.begin, span.end - span.begin);
    Scanner scanner(object);
    EmbeddedAssetFiles images;
    if (!scanner.take('{')) return std::nullopt;
    if (!scanner.take('}')) {
        do {
            const std::optional<Span> keySpan = scanner.string();
            if (!keySpan || !scanner.take(':')) return std::nullopt;
            const std::optional<QString> name = stringValue(object, *keySpan);
            const std::optional<Span> valueSpan = scanner.string();
            if (!name || !valueSpan) return std::nullopt;

            // Base64 needs no escapes: text without any is decoded where it
            // stands, anything else goes through the JSON parser first.
            const QByteArrayView raw(object.constData() + valueSpan->begin + 1,
                                     valueSpan->end - valueSpan->begin - 2);
            std::optional<QByteArray> bytes;
            if (!raw.contains('\\')) {
                bytes = fromBase64(raw);
            } else {
                const std::optional<QString> value = stringValue(object, *valueSpan);
                if (!value) return std::nullopt;
                bytes = fromBase64(*value);
            }
            if (!bytes || !SymbolClipboard::isDigestName(*name, *bytes)) return std::nullopt;
            images.insert(*name, std::move(*bytes));
        } while (scanner.take(','));
        if (!scanner.take('}')) return std::nullopt;
    }
    scanner.skipSpace();
    if (!scanner.atEnd()) return std::nullopt;
    return images;
}

} // namespace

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
    for (const PlotItem& item : project.items) {
        if (!selection.contains(item.id) || !canSelectItem(project, item)) continue;
        if (isCut && item.isLocked) continue;
        clipboard.items.append(item);
        copied.insert(item.id);
        usedAssets.insert(item.assetID);
    }
    if (clipboard.items.isEmpty()) return std::nullopt;

    QSet<QString> fileNames;
    for (const AssetManifestEntry& entry : project.assetManifest) {
        if (!usedAssets.contains(entry.sha256)) continue;
        clipboard.assetManifest.append(entry);
        fileNames.insert(entry.filename);
    }
    for (auto it = assets.cbegin(); it != assets.cend(); ++it)
        if (fileNames.contains(it.key())) clipboard.assets.insert(it.key(), it.value());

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
    if (data.size() > maximumDataBytes) return std::nullopt;

    // The images make up nearly all of the text. They are read straight from
    // it; the other members are parsed as one small JSON object.
    const std::optional<TopLevelSplit> split = splitTopLevel(data);
    if (!split || !split->assets) return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(split->rest, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();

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

    std::optional<EmbeddedAssetFiles> assets = readImages(data, *split->assets);
    if (!assets) return std::nullopt;
    clipboard.assets = std::move(*assets);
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

bool SymbolClipboard::canPaste(const QClipboard* clipboard)
{
    if (!clipboard) return false;
    const QMimeData* mime = clipboard->mimeData();
    return mime && mime->hasFormat(pasteboardType());
}

QList<AssetManifestEntry> SymbolClipboard::missingAssetEntries(const RivoraProject& project) const
{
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
    if (!cut || !cut->write(clipboard)) return std::nullopt;
    QSet<QUuid> ids;
    for (const PlotItem& item : cut->items)
        ids.insert(item.id);
    const QString actionName = ids.size() == 1 ? QStringLiteral("Cut Symbol") : QStringLiteral("Cut Symbols");
    return SymbolCut{DocumentCommand::deleteItems(ids), ids, actionName};
}

} // namespace tarvelo
