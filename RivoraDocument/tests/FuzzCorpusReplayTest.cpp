// Replays the fuzz corpora of the package's readers: project.json (every
// input fails with one of the package's own errors or opens, saves and
// reopens unchanged), embedded files and picked pictures.

#include "../../fuzz/EmbeddedFileCheck.h"
#include "../../fuzz/FuzzCorpus.h"
#include "../../fuzz/ProjectJsonCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each input is checked and then decoded again. EXPECT_NO_THROW records a failure without ending
// the loop, so one bad input does not hide the others.
TEST(FuzzCorpus, ProjectJsonInputsOpenOrFailCleanly)
{
    const QDir corpus(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../../fuzz/corpus/project-json"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong or missing folder also gives an empty list, and the loop below would then pass
    // without testing anything.
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    int opened = 0;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_NO_THROW(rivora::fuzzing::checkProjectJson(bytes)) << name.toStdString();
        // Decoding is repeated just to count the accepted inputs; a rejection is allowed here and
        // leaves the count alone.
        try {
            rivora::DocumentPackage::decodeProjectData(bytes);
            ++opened;
        } catch (const std::exception&) {
        }
    }
    // The seeds reach past decoding, not only into its errors.
    EXPECT_GT(opened, 0);
}

namespace {

QList<QByteArray> corpusInputs(const char* name)
{
    QList<QByteArray> inputs;
    for (const auto& input : rivora::fuzzing::corpusInputs(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../.."),
                                                           QString::fromLatin1(name)))
        inputs.append(input.bytes);
    return inputs;
}

} // namespace

TEST(FuzzCorpus, EmbeddedAssetInputsPassWithinLimitsOrFailCleanly)
{
    const QList<QByteArray> inputs = corpusInputs("embedded-asset");
    ASSERT_FALSE(inputs.isEmpty());
    // A failure is labelled with up to 16 bytes in hex, starting at the second: an input of 20
    // bytes shows bytes 1 to 16.
    for (const QByteArray& input : inputs)
        EXPECT_NO_THROW(rivora::fuzzing::checkEmbeddedAsset(input)) << input.mid(1, 16).toHex().toStdString();
}

TEST(FuzzCorpus, AssetImportInputsImportWithinLimitsOrFailCleanly)
{
    const QList<QByteArray> inputs = corpusInputs("asset-import");
    ASSERT_FALSE(inputs.isEmpty());
    // One folder serves every input. It must be valid, since an invalid one has an empty path,
    // which QDir takes as the current directory.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QByteArray& input : inputs)
        EXPECT_NO_THROW(rivora::fuzzing::checkAssetImport(input, QDir(folder.path())))
            << input.mid(1, 16).toHex().toStdString();
}
