/*
 * Picks a panel's starting folder from Qt's standard locations, checking the disk on every call.
 */
#include "editing/StartFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tarvelo {

QString startFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // Qt may return an empty path or one not yet created; isDir also rejects plain files.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

} // namespace tarvelo
