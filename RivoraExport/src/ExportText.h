#pragma once

// The one font of exported pages and its measuring.

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace rivora::exporttext {

// The family compiled into the library (DejaVu Sans, the stage renderer's
// family), registered once per process.
const QString& fontFamily();

// A font of that family whose size is `size` units on a 72 dpi device, which
// is what a PDF page in points is.
QFont font(qreal size, QFont::Weight weight);

// Measures texts of one font the same way on every machine and thread.
class TextMeasure {
public:
    TextMeasure(qreal size, QFont::Weight weight);

    const QFont& font() const { return m_font; }
    qreal width(const QString& text) const { return m_metrics.horizontalAdvance(text); }
    qreal ascent() const { return m_metrics.ascent(); }
    // ceil(ascent + descent + leading): the height of one line of text.
    qreal naturalLineHeight() const;

private:
    QFont m_font;
    QFontMetricsF m_metrics;
};

} // namespace rivora::exporttext
