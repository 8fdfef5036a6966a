#pragma once

#include <RivoraCore/DocumentCommand.h>

#include <QSet>

#include <optional>

class QClipboard;

namespace tarvelo {

// Copied or cut symbols on the system clipboard, with the production rows
// linked to them and the custom images they show, so that they can be pasted
// into any open document.
//
// The clipboard is outside input: any program may put our type on it. Reading
// checks the size before parsing and the symbol count before decoding any
// symbol, refuses content that needs a newer reader, and accepts an image only
// under the name "<lower-case SHA-256 of its bytes>.<extension>", recomputing
// the digest; anything else reads as no clipboard.
struct SymbolClipboard {
    QList<rivora::PlotItem> items;
    QList<rivora::InputChannel> inputs;
    QList<rivora::MonitorMix> monitorMixes;
    QList<rivora::EquipmentRequirement> equipment;
    QList<rivora::AssetManifestEntry> assetManifest;
    rivora::EmbeddedAssetFiles assets; // image bytes by file name
    bool isCut = false;

    bool operator==(const SymbolClipboard&) const = default;

    // Largest content read, in bytes; checked before parsing.
    static constexpr qsizetype maximumDataBytes = 150'000'000;
    // Number of symbols one clipboard may carry.
    static constexpr qsizetype maximumItemCount = 10'000;
    // The newest clipboard content this build reads. Content that names a
    // higher "minimumReaderVersion" carries fields we would drop.
    static constexpr qint64 readerVersion = rivora::RivoraProject::currentSchemaVersion;

    // The MIME type of our content: the application's reverse-domain prefix
    // followed by ".symbols".
    static QString pasteboardType();

    // The selected symbols that can be selected (for a cut: and are not
    // locked), in project order, with their linked rows and custom images.
    // None when no selected symbol qualifies.
    static std::optional<SymbolClipboard> make(const QSet<QUuid>& selection,
                                               const rivora::RivoraProject& project,
                                               const rivora::EmbeddedAssetFiles& assets, bool isCut);

    // The JSON text of the clipboard: one compact object with the members
    // "items", "inputs", "monitorMixes", "equipment", "assetManifest", "assets"
    // (Base64 image bytes by name) and "isCut", in that order. None when a
    // value cannot be written (a number that is not finite).
    std::optional<QByteArray> encoded() const;
    // Reads the JSON text under the limits above; none when anything is wrong.
    static std::optional<SymbolClipboard> decode(const QByteArray& data);

    // Replaces the clipboard's content with ours alone. Returns false, leaving
    // the clipboard as it was, when the value cannot be encoded.
    bool write(QClipboard* clipboard) const;
    // Replaces the clipboard's content with ours alone, written out only
    // when a paste, here or in another program, asks for it: a copy of
    // thousands of symbols leaves the window free. A value that cannot be
    // encoded then gives empty bytes.
    void offer(QClipboard* clipboard) const;
    // Our content on the clipboard, or none.
    static std::optional<SymbolClipboard> read(const QClipboard* clipboard);
    // The bytes of our content on the clipboard, not decoded, or none.
    static std::optional<QByteArray> data(const QClipboard* clipboard);
    // Whether the clipboard offers our type; the content is not read.
    static bool canPaste(const QClipboard* clipboard);

    // The manifest entries, in clipboard order, that the project's manifest
    // lacks (by digest) and whose bytes the clipboard carries.
    QList<rivora::AssetManifestEntry> missingAssetEntries(const rivora::RivoraProject& project) const;

    // Whether `name` is "<digest>.<extension>" with the lower-case SHA-256 of
    // the bytes as digest and a short lower-case extension.
    static bool isDigestName(const QString& name, const QByteArray& bytes);
};

// What a cut leaves for the editor to perform.
struct SymbolCut {
    rivora::DocumentCommand command; // deletes the cut symbols
    QSet<QUuid> itemIDs;
    QString actionName; // "Cut Symbol" or "Cut Symbols"
};

// Cuts the selection: writes the cut clipboard first and returns the delete
// only when the clipboard was written, so symbols are never removed with
// nothing copied. None when nothing qualifies or the write failed.
std::optional<SymbolCut> cutToClipboard(const QSet<QUuid>& selection, const rivora::RivoraProject& project,
                                        const rivora::EmbeddedAssetFiles& assets, QClipboard* clipboard);

// The lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray& bytes);

} // namespace tarvelo
