#pragma once

#include <RivoraCore/RivoraGeometry.h>
#include <RivoraCore/RivoraProject.h>
#include <RivoraDocument/DocumentPackage.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

namespace tarvelo {

// A reusable group of symbols cut out of one document, with the production
// rows linked to them and the embedded images they use. Kept by the personal
// symbol library as one compact JSON file and placed into any document later.
struct SavedSymbolSet {
    QUuid id;
    QString name;
    rivora::RivoraProject project;     // the items, their linked rows and image entries
    rivora::EmbeddedAssetFiles assets; // image bytes by manifest file name

    bool operator==(const SavedSymbolSet&) const = default;

    // The selected symbols of `project` (in project order) with their linked
    // inputs, mixes and equipment rows and the images they use. Groups and
    // notes are left out; supports outside the selection are cleared. Never
    // fails: a selection without symbols gives a set without items.
    static SavedSymbolSet make(const QString& name, const rivora::RivoraProject& project,
                               const rivora::EmbeddedAssetFiles& assets, const QSet<QUuid>& selection);

    // The target project with fresh copies of the set's symbols centred on
    // `point` on `layer` (grouped when there are two or more), its rows
    // renumbered after the target's, and the images of the manifest entries
    // it adds. Changes nothing by itself; the document validates the result.
    rivora::RivoraDocumentSnapshot instantiate(const rivora::RivoraProject& into,
                                               const rivora::EmbeddedAssetFiles& targetAssets,
                                               const QUuid& layer, const rivora::StagePoint& point) const;

    // Compact JSON: "id" (upper-case UUID), "name", "project" (dates as
    // seconds since 2001-01-01 UTC) and "assets" (Base64 bytes by file name).
    QByteArray encoded() const;
    // Reads a set file; throws rivora::RivoraError when a member is missing or
    // wrong. Checks nothing beyond the format: see `checkContent`.
    static SavedSymbolSet decode(const QByteArray& data);
    // The checks a set read from disk must pass before use: the project's
    // reader version and validity, and every image named by the lower-case
    // SHA-256 of its bytes plus extension, with the manifest digest matching
    // and a picture the document accepts. Throws rivora::RivoraError.
    void checkContent() const;
};

} // namespace tarvelo
