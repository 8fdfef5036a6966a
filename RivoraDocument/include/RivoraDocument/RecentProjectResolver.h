#pragma once

#include <QList>
#include <QUrl>

#include <functional>

namespace rivora {

// Turns the list of recently opened documents into the list the welcome
// window shows and reopens: existing document packages only, each once.
namespace RecentProjectResolver {

// The file extension of a document package, compared without regard to case.
inline constexpr QLatin1String documentExtension{"tarvelo"};

// Standardised file URLs (dot segments resolved) in order of first
// appearance, at most `limit` of them. Without a reachability test, a URL
// counts when a directory exists at its path. The test runs at most once per
// path and never for URLs past the limit.
QList<QUrl> validProjectURLs(const QList<QUrl>& urls, qsizetype limit,
                             const std::function<bool(const QUrl&)>& isReachable = {});

} // namespace RecentProjectResolver

} // namespace rivora
