#pragma once

// The seed inputs of one fuzz target, for the tests that replay them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace rivora::fuzzing {

struct CorpusInput {
    QString name;
    QByteArray bytes;
};

// Every file of fuzz/corpus/<name>/ below `sourceRoot`, in name order.
inline QList<CorpusInput> corpusInputs(const QString& sourceRoot, const QString& name)
{
    const QDir corpus(sourceRoot + QStringLiteral("/fuzz/corpus/") + name);
    QList<CorpusInput> inputs;
    for (const QString& file : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile input(corpus.filePath(file));
        if (input.open(QIODevice::ReadOnly)) inputs.append({file, input.readAll()});
    }
    return inputs;
}

} // namespace rivora::fuzzing
