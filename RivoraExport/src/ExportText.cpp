#include "ExportText.h"

#include <QFontDatabase>
#include <QImage>

#include <cmath>

namespace rivora::exporttext {

namespace {

// Texts are measured against one fixed 72 dpi device so that one unit is one
// point, as on the PDF page, whatever the screen.
const QImage& referenceDevice()
{
    static const QImage image = [] {
        QImage result(1, 1, QImage::Format_ARGB32_Premultiplied);
        result.setDotsPerMeterX(2835);
        result.setDotsPerMeterY(2835);
        return result;
    }();
    return image;
}

} // namespace

const QString& fontFamily()
{
    static const QString family = [] {
        QString name;
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/RivoraExport/fonts/") +
                                                             QLatin1String(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (name.isEmpty() && !families.isEmpty()) name = families.first();
        }
        if (name.isEmpty()) name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return name;
    }();
    return family;
}

QFont font(qreal size, QFont::Weight weight)
{
    QFont result(fontFamily());
    result.setPointSizeF(size);
    result.setWeight(weight);
    // Unhinted glyphs keep widths proportional to the size on every device.
    result.setHintingPreference(QFont::PreferNoHinting);
    // Plain Latin text is laid out glyph by glyph, without ligatures, so that
    // "fi" is extracted and found as two letters by every PDF reader.
    result.setStyleStrategy(QFont::PreferNoShaping);
    return result;
}

TextMeasure::TextMeasure(qreal size, QFont::Weight weight)
    : m_font(exporttext::font(size, weight)), m_metrics(m_font, &referenceDevice())
{
}

qreal TextMeasure::naturalLineHeight() const
{
    return std::ceil(m_metrics.ascent() + m_metrics.descent() + m_metrics.leading());
}

} // namespace rivora::exporttext
