#pragma once

// Helpers shared by the RivoraCore tests: readable identifiers and times, and
// printing of model values in failure messages.

#include <RivoraCore/RivoraProject.h>

#include <ostream>

namespace rivora {

// Projects print as their package JSON, which makes a failed comparison
// readable. Values JSON cannot hold fall back to a short note.
inline void PrintTo(const RivoraProject& project, std::ostream* out)
{
    try {
        *out << encodeJsonData(project, JsonStyle::package).toStdString();
    } catch (const JsonCodingError& error) {
        *out << "<project not printable: " << error.userMessage().toStdString() << ">";
    }
}

inline void PrintTo(const PlotItem& item, std::ostream* out)
{
    try {
        *out << encodeJsonData(item, JsonStyle::compact).toStdString();
    } catch (const JsonCodingError& error) {
        *out << "<item not printable: " << error.userMessage().toStdString() << ">";
    }
}

} // namespace rivora

namespace testsupport {

// A fixed identifier, distinct for each n.
inline QUuid uuid(uint n)
{
    return QUuid(n, 0x1111, 0x2222, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa);
}

// A fixed UTC time, seconds after an arbitrary base.
inline QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'780'000'000 + seconds, Qt::UTC);
}

inline rivora::PlotItem item(uint id, QUuid layer, double x, double y, double width, double height,
                             QString label = {})
{
    rivora::PlotItem item;
    item.id = uuid(id);
    item.kind = rivora::PlotItemKind::instrument;
    item.assetID = QStringLiteral("keyboard.stage-piano");
    item.position = {x, y};
    item.size = {width, height};
    item.layerID = layer;
    item.label = std::move(label);
    return item;
}

} // namespace testsupport
