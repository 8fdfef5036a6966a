// Contact sheet of the equipment models for people to look at: a row per
// builder with the variants of the shared equipment cases. The suite name
// starts with "GL": the test command gives it an X display of its own.

#include "EquipmentModelCases.h"
#include "ModelContactSheet.h"

namespace rivora {
namespace {

using namespace fixtures;

// One row per builder, in the order the cases list them.
QList<ContactSheetRow> equipmentRows()
{
    QList<ContactSheetRow> rows;
    for (const EquipmentCase& sample : equipmentCases()) {
        if (rows.isEmpty() || rows.last().title != sample.label) rows.append({sample.label, {}});
        rows.last().cells.append(equipmentCell(sample.profile.variant, sample.profile));
    }
    return rows;
}

TEST(GLEquipmentModelSheet, EveryEquipmentBuilderIsDrawnForPeopleToLookAt)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    const QList<ContactSheetRow> rows = equipmentRows();
    const QImage sheet = drawModelContactSheet(QStringLiteral("Equipment models"), rows, QSize(230, 230));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(writeContactSheet(sheet, QStringLiteral("equipment-models.png")));

    // Every cell shows something darker than its background.
    const int titleWidth = 200;
    const int captionHeight = 34;
    const int header = 44;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].cells.size(); ++c) {
            const QPoint corner(titleWidth + int(c) * 230, header + int(r) * (230 + captionHeight));
            int darkest = 255;
            for (int y = 20; y < 210; y += 3)
                for (int x = 20; x < 210; x += 3)
                    darkest = std::min(darkest, qGray(sheet.pixel(corner + QPoint(x, y))));
            EXPECT_LT(darkest, 150) << qPrintable(rows[r].title) << " "
                                    << qPrintable(rows[r].cells[c].caption);
        }
    }
}

} // namespace
} // namespace rivora
