#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace rivora::ExportFileWriting {

// Writes all of `data` to the open file and flushes it, so that a full disk
// or a file-size limit shows here with the system's own reason ("No space
// left on device"), not as a short write or a failed close without one.
// Gives the reason of a failure.
std::optional<QString> writeAll(QFileDevice& file, const QByteArray& data);

} // namespace rivora::ExportFileWriting
