#pragma once

// Pictures the renderer keeps between frames: the blurred stage shadow and
// the decoded custom images.

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace rivora::render {

// Paints the soft shadow of `rect` (black at alpha 0.3, moved down by 4,
// blurred by 14) from one blurred tile made once per process.
void drawStageShadow(QPainter& painter, const QRectF& rect);

// Draws an embedded image or PDF page fitted into `rect` at its aspect ratio.
// Returns false when the data cannot be drawn. Decoded pictures are cached by
// `key` (the image digest) and the size they are drawn at.
bool drawEmbeddedAsset(QPainter& painter, const QString& key, const QByteArray& data,
                       const QString& mediaType, const QRectF& rect);

// Forgets every cached picture (for tests and memory pressure).
void clearEmbeddedAssetCache();

// How many times pictures were decoded since the process started (for tests).
int embeddedAssetDecodeCount();

// Called on the drawing thread just before a picture is decoded, with its key,
// outside the cache's lock (for tests). Set it only while nothing draws.
using DecodeObserver = std::function<void(const QString& key)>;
void setEmbeddedAssetDecodeObserver(DecodeObserver observer);

} // namespace rivora::render
