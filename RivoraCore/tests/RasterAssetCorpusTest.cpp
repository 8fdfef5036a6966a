// Replays the picture check's fuzz corpus: every input fails the check with
// its own error or passes as a PNG or JPEG within the limits.

#include "../../fuzz/FuzzCorpus.h"
#include "../../fuzz/RasterAssetCheck.h"

#include <gtest/gtest.h>

TEST(FuzzCorpus, RasterAssetInputsPassWithinLimitsOrFailCleanly)
{
    const auto inputs = rivora::fuzzing::corpusInputs(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../.."),
                                                      QStringLiteral("raster-asset"));
    ASSERT_FALSE(inputs.isEmpty());
    int passed = 0;
    for (const auto& input : inputs) {
        EXPECT_NO_THROW(rivora::fuzzing::checkRasterAsset(input.bytes)) << input.name.toStdString();
        try {
            rivora::RasterAssetSafety::validate(input.bytes);
            ++passed;
        } catch (const rivora::DocumentValidationError&) {
        }
    }
    // The seeds reach past the check, not only into its errors.
    EXPECT_GT(passed, 0);
    EXPECT_LT(passed, inputs.size());
}
