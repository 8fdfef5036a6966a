#pragma once

// Large embedded images for the document benchmarks: PNG headers followed by
// random bytes, which neither compress nor take long to make.

#include <RivoraDocument/DocumentPackage.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <QRandomGenerator>

namespace benchsupport {

// Adds `count` images of `bytes` each ("image-N.png") to the snapshot and its manifest.
inline void addRandomImages(rivora::RivoraDocumentSnapshot& snapshot, int count, qsizetype bytes)
{
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        QByteArray data = rivora::testing::pngHeaderOnly(4000, 3000);
        const qsizetype header = data.size();
        data.resize(bytes);
        random.fillRange(reinterpret_cast<quint32*>(data.data() + header),
                         static_cast<qsizetype>((bytes - header) / 4));
        const QString name = QStringLiteral("image-%1.png").arg(i);
        snapshot.assets.insert(name, data);
        snapshot.project.assetManifest.append(rivora::AssetManifestEntry{
            QString(64, QLatin1Char('0' + i)), name, QStringLiteral("image/png"), bytes});
    }
}

} // namespace benchsupport
