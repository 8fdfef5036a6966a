#pragma once

#include <RivoraCore/DocumentCommand.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <QUuid>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace programtest {

// A fixed identifier made from a small number, easy to read in failures.
inline QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline rivora::PlotLayer layer(int n, QString name, qint64 zIndex, bool visible = true, bool locked = false)
{
    return rivora::PlotLayer{uuid(n), std::move(name), visible, locked, zIndex};
}

inline rivora::PlotItem item(int n, const QUuid& layerID, double x, double y, double width = 500,
                             double height = 500)
{
    rivora::PlotItem item;
    item.id = uuid(n);
    item.kind = rivora::PlotItemKind::instrument;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {x, y};
    item.size = {width, height};
    item.layerID = layerID;
    item.label = QStringLiteral("Item %1").arg(n);
    return item;
}

// A project without layers, symbols or rows on a 12 × 8 m stage.
inline rivora::RivoraProject emptyProject()
{
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.layers.clear();
    return project;
}

// Where screenshots of the tests go.
inline QString outputPath(const QString& fileName)
{
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    return QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + fileName;
}

} // namespace programtest
