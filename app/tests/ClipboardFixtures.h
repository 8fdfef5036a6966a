/*
 * Builds the images and rows that clipboard tests copy and paste, deriving their values from a
 * colour or a row number so that tests can tell them apart. The three row builders take their id
 * from the same uuid(n), so a test that mixes kinds of row has to keep their numbers apart if the
 * ids must differ.
 */
#pragma once

#include "ProgramTestSupport.h"

#include "editing/SymbolClipboard.h"

#include <TarveloTestSupport/ImageFixtures.h>

namespace programtest {

// A small PNG whose bytes differ with the colour.
inline QByteArray tinyPng(QRgb color)
{
    return rivora::testing::pngImage(2, 2, QColor::fromRgba(color));
}

struct EmbeddedImage {
    rivora::AssetManifestEntry entry;
    QByteArray bytes;
};

// An image named by its digest, as the importer names it.
inline EmbeddedImage embeddedImage(QRgb color)
{
    const QByteArray bytes = tinyPng(color);
    const QString digest = tarvelo::sha256Hex(bytes);
    // Entry and bytes are made from the same data, so digest, file name and size agree with the
    // content.
    return {rivora::AssetManifestEntry{digest, digest + QStringLiteral(".png"), QStringLiteral("image/png"),
                                       bytes.size()},
            bytes};
}

inline rivora::InputChannel inputRow(int n, std::optional<QUuid> link, std::optional<qint64> channel)
{
    rivora::InputChannel row;
    row.id = uuid(n);
    row.channel = channel;
    row.source = QStringLiteral("Source %1").arg(n);
    row.microphoneOrDI = QStringLiteral("SM57");
    // Even rows have phantom power and odd ones do not: row 2 gets true, row 3 false.
    row.phantomPower = n % 2 == 0;
    row.plotItemID = link;
    return row;
}

inline rivora::MonitorMix mixRow(int n, std::optional<QUuid> link, std::optional<qint64> number)
{
    rivora::MonitorMix row;
    row.id = uuid(n);
    row.number = number;
    row.name = QStringLiteral("Mix %1").arg(n);
    row.type = QStringLiteral("Wedge");
    row.plotItemID = link;
    return row;
}

inline rivora::EquipmentRequirement equipmentRow(int n, std::optional<QUuid> link, qint64 quantity)
{
    rivora::EquipmentRequirement row;
    row.id = uuid(n);
    row.category = QStringLiteral("Stands");
    row.item = QStringLiteral("Boom stand");
    row.quantity = quantity;
    row.plotItemID = link;
    return row;
}

} // namespace programtest
