#include "editing/SymbolClipboard.h"

#include "editing/ClipboardJson.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace rivora;

namespace tarvelo {

namespace {

constexpr qsizetype digestLength = 64;
constexpr qsizetype maximumExtensionLength = 16;

// A JSON string literal, quotes included.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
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
// A small scanner over the text: it finds where each member's value lies
// without copying or building anything, so the limits are checked before any
// record is read. Only what it finds is trusted: the records are then read
// straight from the text by the strict reader of ClipboardJson.h, and the
// images by the strict grammar below. Members of other names are walked over,
// never parsed.

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype size() const { return end - begin; }
};

// As deep as the JSON parser itself nests.
constexpr int maximumNesting = 1024;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBareValueCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' || c == 'E';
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
    // A string, quotes included; escapes are skipped, not read. Jumps from
    // quote to quote: a quote is the end unless an odd run of backslashes
    // stands before it.
    std::optional<Span> string()
    {
        skipSpace();
        if (peek() != '"') return std::nullopt;
        const qsizetype begin = m_at++;
        while (m_at < m_size) {
            const void* found = std::memchr(m_data + m_at, '"', size_t(m_size - m_at));
            if (!found) break;
            const qsizetype quote = static_cast<const char*>(found) - m_data;
            qsizetype backslashes = 0;
            while (quote - 1 - backslashes > begin && m_data[quote - 1 - backslashes] == '\\')
                ++backslashes;
            m_at = quote + 1;
            if (backslashes % 2 == 0) return Span{begin, m_at};
        }
        m_at = m_size;
        return std::nullopt;
    }
    // Any value: strings and nested containers are followed to their end,
    // brackets matched; a bare value is a word of number or literal letters.
    std::optional<Span> value()
    {
        skipSpace();
        const qsizetype begin = m_at;
        const char first = peek();
        if (first == '"') return string();
        if (first == '{' || first == '[') {
            char open[maximumNesting];
            int depth = 0;
            while (!atEnd()) {
                const char c = m_data[m_at];
                if (c == '"') {
                    if (!string()) return std::nullopt;
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') {
                    if (depth == maximumNesting) return std::nullopt;
                    open[depth++] = c;
                } else if (c == '}' || c == ']') {
                    if (open[--depth] != (c == '}' ? '{' : '[')) return std::nullopt;
                    if (depth == 0) return Span{begin, m_at};
                }
            }
            return std::nullopt;
        }
        while (!atEnd() && isBareValueCharacter(peek()))
            ++m_at;
        if (m_at == begin) return std::nullopt;
        return Span{begin, m_at};
    }
    // The elements of an array, each handed to `element` until it answers
    // false; false when the text is no array.
    template <class Element> bool elements(Element element)
    {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            const std::optional<Span> span = value();
            if (!span || !element(*span)) return false;
        } while (take(','));
        return take(']');
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

QByteArrayView view(const QByteArray& text, Span span)
{
    return QByteArrayView(text.constData() + span.begin, span.size());
}

// The text of a JSON string literal.
std::optional<QString> stringValue(const QByteArray& text, Span span)
{
    return clipboardjson::readString(view(text, span));
}

// Where the members this reader knows lie in the top-level object.
struct MemberSpans {
    std::optional<Span> items, inputs, monitorMixes, equipment, assetManifest, assets, isCut,
        minimumReaderVersion;
};

std::optional<MemberSpans> scanMembers(const QByteArray& text)
{
    Scanner scanner(text);
    if (!scanner.take('{')) return std::nullopt;
    MemberSpans members;
    const std::pair<QByteArrayView, std::optional<Span> MemberSpans::*> known[] = {
        {"items", &MemberSpans::items},
        {"inputs", &MemberSpans::inputs},
        {"monitorMixes", &MemberSpans::monitorMixes},
        {"equipment", &MemberSpans::equipment},
        {"assetManifest", &MemberSpans::assetManifest},
        {"assets", &MemberSpans::assets},
        {"isCut", &MemberSpans::isCut},
        {"minimumReaderVersion", &MemberSpans::minimumReaderVersion},
    };
    if (!scanner.take('}')) {
        do {
            const std::optional<Span> key = scanner.string();
            if (!key || !scanner.take(':')) return std::nullopt;
            const std::optional<Span> value = scanner.value();
            if (!value) return std::nullopt;
            // Names match exactly; a name written with escapes is read first,
            // unless it is too long to be one of ours.
            QByteArray name = view(text, {key->begin + 1, key->end - 1}).toByteArray();
            if (name.contains('\\')) {
                if (name.size() > 128) continue;
                const std::optional<QString> decoded = stringValue(text, *key);
                if (!decoded) return std::nullopt;
                name = decoded->toUtf8();
            }
            for (const auto& [knownName, member] : known) {
                if (name != knownName) continue;
                // Twice the same member is not one clipboard.
                if (members.*member) return std::nullopt;
                members.*member = value;
            }
        } while (scanner.take(','));
        if (!scanner.take('}')) return std::nullopt;
    }
    scanner.skipSpace();
    if (!scanner.atEnd()) return std::nullopt;
    return members;
}

// How many elements the array holds, counting no further than `limit` + 1;
// none when it is no array.
std::optional<qsizetype> countElements(const QByteArray& text, Span span, qsizetype limit)
{
    const QByteArray array = QByteArray::fromRawData(text.constData() + span.begin, span.size());
    Scanner scanner(array);
    qsizetype count = 0;
    const bool isArray = scanner.elements([&](Span) { return ++count <= limit; });
    if (count > limit) return count;
    if (!isArray) return std::nullopt;
    return count;
}

// The records of an array, read straight from the text into the list.
template <class T> std::optional<QList<T>> decodeRecords(const QByteArray& text, Span span)
{
    return clipboardjson::readRecords<T>(view(text, span));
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
            // stands, anything else is read as a string first.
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
    copied.reserve(std::min(selection.size(), project.items.size()));
    const auto taken = [&](const PlotItem& item) {
        return selection.contains(item.id) && canSelectItem(project, item) && !(isCut && item.isLocked);
    };
    qsizetype count = 0;
    for (const PlotItem& item : project.items) {
        if (!taken(item)) continue;
        ++count;
        copied.insert(item.id);
        usedAssets.insert(item.assetID);
    }
    if (count == 0) return std::nullopt;
    // Every symbol taken (Select All): the project's own list, shared rather
    // than copied symbol by symbol.
    if (count == project.items.size()) {
        clipboard.items = project.items;
    } else {
        clipboard.items.reserve(count);
        for (const PlotItem& item : project.items)
            if (taken(item)) clipboard.items.append(item);
    }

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
    // Written member by member: the members keep their declared order, the
    // records are written straight as text (no JSON tree of thousands of
    // symbols), and the image bytes go straight into the text as Base64
    // instead of through a JSON string value of twice their size.
    QByteArray out;
    out.reserve(items.size() * 512 + (inputs.size() + monitorMixes.size() + equipment.size()) * 256 + 1024);
    out += "{\"items\":";
    if (!clipboardjson::writeRecords(out, items)) return std::nullopt;
    out += ",\"inputs\":";
    if (!clipboardjson::writeRecords(out, inputs)) return std::nullopt;
    out += ",\"monitorMixes\":";
    if (!clipboardjson::writeRecords(out, monitorMixes)) return std::nullopt;
    out += ",\"equipment\":";
    if (!clipboardjson::writeRecords(out, equipment)) return std::nullopt;
    out += ",\"assetManifest\":";
    if (!clipboardjson::writeRecords(out, assetManifest)) return std::nullopt;

    qsizetype imageTextSize = 0;
    for (auto it = assets.cbegin(); it != assets.cend(); ++it)
        imageTextSize += it.key().size() * 6 + 6 + (it.value().size() + 2) / 3 * 4;
    out.reserve(out.size() + imageTextSize + 64);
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
}

std::optional<SymbolClipboard> SymbolClipboard::decode(const QByteArray& data)
{
    // Both limits hold before any JSON tree is built: an oversized content
    // costs nothing, and the symbols are counted by walking the text.
    if (data.size() > maximumDataBytes) return std::nullopt;
    const std::optional<MemberSpans> members = scanMembers(data);
    if (!members || !members->items || !members->inputs || !members->monitorMixes || !members->equipment ||
        !members->assetManifest || !members->assets || !members->isCut)
        return std::nullopt;
    const std::optional<qsizetype> itemCount = countElements(data, *members->items, maximumItemCount);
    if (!itemCount || *itemCount < 1 || *itemCount > maximumItemCount) return std::nullopt;

    if (members->minimumReaderVersion) {
        const std::optional<double> number =
            clipboardjson::readNumber(view(data, *members->minimumReaderVersion));
        if (!number || *number != std::floor(*number) || *number > double(readerVersion)) return std::nullopt;
    }

    SymbolClipboard clipboard;
    const QByteArrayView isCut = view(data, *members->isCut);
    if (isCut != QByteArrayView("true") && isCut != QByteArrayView("false")) return std::nullopt;
    clipboard.isCut = isCut == QByteArrayView("true");

    auto items = decodeRecords<PlotItem>(data, *members->items);
    auto inputs = decodeRecords<InputChannel>(data, *members->inputs);
    auto mixes = decodeRecords<MonitorMix>(data, *members->monitorMixes);
    auto equipment = decodeRecords<EquipmentRequirement>(data, *members->equipment);
    auto manifest = decodeRecords<AssetManifestEntry>(data, *members->assetManifest);
    if (!items || !inputs || !mixes || !equipment || !manifest) return std::nullopt;
    clipboard.items = std::move(*items);
    clipboard.inputs = std::move(*inputs);
    clipboard.monitorMixes = std::move(*mixes);
    clipboard.equipment = std::move(*equipment);
    clipboard.assetManifest = std::move(*manifest);

    std::optional<EmbeddedAssetFiles> assets = readImages(data, *members->assets);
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

namespace {

// A copy of symbols on the clipboard, encoded once, when first asked for.
class OfferedSymbols final : public QMimeData {
public:
    explicit OfferedSymbols(SymbolClipboard content) : m_content(std::move(content)) {}

    QStringList formats() const override { return {SymbolClipboard::pasteboardType()}; }
    bool hasFormat(const QString& type) const override { return type == SymbolClipboard::pasteboardType(); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type != SymbolClipboard::pasteboardType()) return {};
        if (!m_encoded) m_encoded = m_content.encoded().value_or(QByteArray());
        return *m_encoded;
    }

private:
    SymbolClipboard m_content;
    mutable std::optional<QByteArray> m_encoded;
};

} // namespace

void SymbolClipboard::offer(QClipboard* clipboard) const
{
    if (clipboard) clipboard->setMimeData(new OfferedSymbols(*this));
}

std::optional<SymbolClipboard> SymbolClipboard::read(const QClipboard* clipboard)
{
    const std::optional<QByteArray> bytes = data(clipboard);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

std::optional<QByteArray> SymbolClipboard::data(const QClipboard* clipboard)
{
    if (!clipboard) return std::nullopt;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime || !mime->hasFormat(pasteboardType())) return std::nullopt;
    return mime->data(pasteboardType());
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
