/*
 * Reduces a list of URLs to at most limit distinct local documents, told by their suffix, in their
 * given order and with cleaned paths, and drops those that cannot be reached.
 */
#include <RivoraDocument/RecentProjectResolver.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace rivora::RecentProjectResolver {

namespace {

bool existsAsDirectory(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).isDir();
}

} // namespace

QList<QUrl> validProjectURLs(const QList<QUrl>& urls, qsizetype limit,
                             const std::function<bool(const QUrl&)>& isReachable)
{
    QList<QUrl> result;
    if (limit < 1) return result;
    QSet<QString> seenPaths;
    for (const QUrl& url : urls) {
        if (result.size() >= limit) break;
        if (!url.isLocalFile()) continue;
        // toLocalFile() undoes percent-encoding; cleanPath resolves . and ..
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QUrl standardised = QUrl::fromLocalFile(path);
        if (QFileInfo(path).suffix().compare(documentExtension, Qt::CaseInsensitive) != 0) continue;
        if (seenPaths.contains(path)) continue;
        // Noted before the reachability check, so a path that fails it is not probed again; /a/x
        // and /a/./x count as one.
        seenPaths.insert(path);
        const bool reachable = isReachable ? isReachable(standardised) : existsAsDirectory(standardised);
        if (reachable) result.append(standardised);
    }
    return result;
}

} // namespace rivora::RecentProjectResolver
