// Replays the project.json fuzz corpus: every input either fails with one of
// the package's own errors or opens, saves and reopens unchanged.

#include "../../fuzz/ProjectJsonCheck.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzCorpus, ProjectJsonInputsOpenOrFailCleanly)
{
    const QDir corpus(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../../fuzz/corpus/project-json"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    int opened = 0;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_NO_THROW(rivora::fuzzing::checkProjectJson(bytes)) << name.toStdString();
        try {
            rivora::DocumentPackage::decodeProjectData(bytes);
            ++opened;
        } catch (const std::exception&) {
        }
    }
    // The seeds reach past decoding, not only into its errors.
    EXPECT_GT(opened, 0);
}
