#pragma once

#include "ArtworkResources.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>

#include <mutex>
#include <optional>

namespace rivora {

// The pixel rectangle of an image's visible content (alpha 16 or more) with a
// margin of two pixels, kept inside the image. Nothing when the image has no
// 8-bit alpha channel to read or no visible pixel.
std::optional<QRect> visibleContentBounds(const QImage& image);

// Decoded artwork images, kept with their visible-content crop for the life of
// the process. Names that could not be loaded are remembered too, so that a
// missing file is searched for only once. The lock guards the two tables and
// is never held while a file is found, read or decoded: two threads asking for
// the same new image may both decode it, and the later entry replaces the
// earlier, equal one.
class ArtworkImageCache final {
public:
    struct Entry {
        QImage full;           // the decoded PNG
        QImage visibleContent; // the crop to the visible pixels, or the full image
    };

    explicit ArtworkImageCache(ArtworkResourceLocator resources) : m_resources(std::move(resources)) {}
    ArtworkImageCache(const ArtworkImageCache&) = delete;
    ArtworkImageCache& operator=(const ArtworkImageCache&) = delete;

    // The cache of the library's own resources.
    static ArtworkImageCache& shared();

    // The image of a resource name (the visible-content crop when asked for
    // it); nothing when the PNG is missing or cannot be decoded.
    std::optional<QImage> image(const QString& name, bool visibleContent);

private:
    std::optional<Entry> load(const QString& name) const;

    const ArtworkResourceLocator m_resources;
    std::mutex m_lock;
    QHash<QString, Entry> m_images;
    QSet<QString> m_missingNames;
};

} // namespace rivora
