#pragma once

#include <QStandardPaths>
#include <QString>

namespace tarvelo {

// The folder a file panel starts in: the user's folder of that kind
// (Documents, Pictures) when it exists, else the home folder. A panel given
// a folder that does not exist would start in the folder the program was
// started from.
QString startFolder(QStandardPaths::StandardLocation location);

} // namespace tarvelo
