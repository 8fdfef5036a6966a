/*
 * Collects facts about the program and the machine into plain text and saves them to a file the
 * user picks. `create` runs the dialog and passes the chosen path to `write`, which takes its
 * content from `text` and hands back an error string; a non-empty one ends up in a warning box.
 * Nothing is kept between calls.
 */
#include "onboarding/LocalDiagnosticReport.h"

#include <RivoraUpdate/UpdateVersions.h>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

#include <unistd.h>

namespace tarvelo::LocalDiagnosticReport {

namespace {

quint64 physicalMemoryBytes()
{
    // `sysconf` gives -1 when it can't tell a value, so both results stay signed until they have
    // been checked.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both factors are widened before multiplying: 4194304 pages of 4096 bytes give 17179869184.
    // If either value is unknown the result is 0, which the report prints as it is.
    return pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

} // namespace

QString text(const QDateTime& now)
{
    const rivora::InstalledAppVersion installed = rivora::InstalledAppVersion::current();
    const QStringList lines{
        QStringLiteral("Tarvelo — Local Diagnostic Report"),
        QStringLiteral("Generated: ") + now.toUTC().toString(Qt::ISODate),
        QStringLiteral("App version: ") +
            (installed.version.isEmpty() ? QStringLiteral("unknown") : installed.version),
        QStringLiteral("Build: ") +
            (installed.build > 0 ? QString::number(installed.build) : QStringLiteral("unknown")),
        QStringLiteral("Operating system: ") + QSysInfo::prettyProductName(),
        QStringLiteral("Architecture: ") + QSysInfo::currentCpuArchitecture(),
        QStringLiteral("Processor count: ") + QString::number(QThread::idealThreadCount()),
        QStringLiteral("Physical memory: ") + QString::number(physicalMemoryBytes()),
        QString(),
        QStringLiteral(
            "No stage document contents, account tokens, personal data, or telemetry are included."),
    };
    return lines.join(u'\n');
}

QString write(const QString& path, const QDateTime& now)
{
    // QSaveFile collects the bytes in a temporary file and puts it in place of `path` on `commit`,
    // so a failure part-way leaves an existing report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(text(now).toUtf8()) < 0 || !file.commit()) return file.errorString();
    return {};
}

void create(QWidget* parent)
{
    QFileDialog dialog(parent, QObject::tr("Save Diagnostic Report"),
                       QDir::home().filePath(QString::fromLatin1(proposedFileName)),
                       QObject::tr("Plain text (*.txt)"));
    dialog.setObjectName(QStringLiteral("diagnosticReportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The time stamp is the default argument of `write`, taken here after the dialog has closed.
    const QString error = write(dialog.selectedFiles().constFirst());
    if (error.isEmpty()) return;
    QMessageBox alert(QMessageBox::Warning, QObject::tr("Could not save the diagnostic report"),
                      QObject::tr("Could not save the diagnostic report"), QMessageBox::Ok, parent);
    alert.setObjectName(QStringLiteral("diagnosticReportFailure"));
    alert.setInformativeText(error);
    alert.exec();
}

} // namespace tarvelo::LocalDiagnosticReport
