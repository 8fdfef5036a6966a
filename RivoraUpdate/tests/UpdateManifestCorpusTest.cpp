// Replays the update manifest's fuzz corpus: every input decodes to a
// manifest that passes its checks or fails with the manifest's own errors,
// and reads as a date or a version only when that reads back consistently.

#include "../../fuzz/FuzzCorpus.h"
#include "../../fuzz/UpdateManifestCheck.h"

#include <gtest/gtest.h>

TEST(FuzzCorpus, UpdateManifestInputsDecodeOrFailCleanly)
{
    const auto inputs = rivora::fuzzing::corpusInputs(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../.."),
                                                      QStringLiteral("update-manifest"));
    ASSERT_FALSE(inputs.isEmpty());
    int decoded = 0;
    int dates = 0;
    int versions = 0;
    for (const auto& input : inputs) {
        EXPECT_NO_THROW(rivora::fuzzing::checkUpdateManifest(input.bytes)) << input.name.toStdString();
        try {
            rivora::UpdateManifestDecoder::decode(input.bytes, rivora::fuzzing::fuzzReleaseRules());
            ++decoded;
        } catch (const std::exception&) {
        }
        const QString text = QString::fromUtf8(input.bytes);
        dates += rivora::UpdateManifestDecoder::parseInternetDate(text).has_value();
        versions += rivora::SemanticVersion::parse(text).has_value();
    }
    // The seeds reach every reader's accepting path.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(dates, 0);
    EXPECT_GT(versions, 0);
}
