#pragma once

// Helpers shared by the export tests: small projects and the PDF tools of
// poppler-utils and qpdf (installed by tools/install-deps).

#include <RivoraCore/RivoraProject.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rivora::testing {

struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command-line tool; a tool that cannot be started fails the test.
inline ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " could not be started (run tools/install-deps)";
        return {};
    }
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Writes `pdf` into a file of `dir` and returns its path.
inline QString writePdf(const QTemporaryDir& dir, const QByteArray& pdf, const QString& name = "doc.pdf")
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    return path;
}

// pdfinfo's "Key: value" lines, for the whole document.
inline QMap<QString, QString> pdfInfo(const QString& path)
{
    QMap<QString, QString> result;
    const ToolResult r = runTool("pdfinfo", {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& line : r.out.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) result.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return result;
}

inline int pdfPageCount(const QString& path)
{
    return pdfInfo(path).value("Pages").toInt();
}

// The media box of every page as pdfinfo prints it ("0.00 0.00 841.89 595.28").
inline QStringList pdfMediaBoxes(const QString& path)
{
    const int pages = pdfPageCount(path);
    const ToolResult r = runTool("pdfinfo", {"-box", "-f", "1", "-l", QString::number(pages), path});
    QStringList boxes;
    static const QRegularExpression pattern(R"(Page\s+\d+\s+MediaBox:\s+(.*))");
    for (const QString& line : r.out.split('\n'))
        if (const auto m = pattern.match(line); m.hasMatch()) boxes.append(m.captured(1).simplified());
    return boxes;
}

inline QString pdfText(const QString& path, int firstPage = 0, int lastPage = 0)
{
    QStringList arguments;
    if (firstPage > 0) arguments << "-f" << QString::number(firstPage);
    if (lastPage > 0) arguments << "-l" << QString::number(lastPage);
    arguments << path << "-";
    return runTool("pdftotext", arguments).out;
}

inline QString outputDir(const QString& sub)
{
    const QString path = QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/RivoraExport/") + sub;
    QDir().mkpath(path);
    return path;
}

inline InputChannel input(std::optional<qint64> channel, const QString& source, const QString& notes = {})
{
    InputChannel row;
    row.id = QUuid::createUuid();
    row.channel = channel;
    row.source = source;
    row.notes = notes;
    return row;
}

inline MonitorMix mix(std::optional<qint64> number, const QString& name)
{
    MonitorMix row;
    row.id = QUuid::createUuid();
    row.number = number;
    row.name = name;
    return row;
}

inline EquipmentRequirement equipment(qint64 quantity, const QString& category, const QString& item)
{
    EquipmentRequirement row;
    row.id = QUuid::createUuid();
    row.quantity = quantity;
    row.category = category;
    row.item = item;
    return row;
}

inline ProjectNote note(const QString& title, const QString& body)
{
    return ProjectNote{QUuid::createUuid(), title, body};
}

// A project with every list filled: `inputs` channels named "Source 001"...,
// two mixes, two equipment rows and one note.
inline RivoraProject productionProject(int inputs)
{
    RivoraProject p = RivoraProject::newDocument();
    p.metadata.title = "Fixture Show";
    p.metadata.artist = "Fixture Band";
    for (int i = 1; i <= inputs; ++i)
        p.inputs.append(input(i, QString("Source %1").arg(i, 3, 10, QChar('0')), QString("note %1").arg(i)));
    p.monitorMixes = {mix(1, "Vocal wedge"), mix(2, "Drum fill")};
    p.equipmentRequirements = {equipment(2, "Audio", "DI box"), equipment(1, "Staging", "Drum riser")};
    p.notes = {note("Load in", "Dock door at the back, 14:00.")};
    return p;
}

} // namespace rivora::testing
