#pragma once

// Lock files of other programs, made by the tests: a package lock names the
// process, the program and the machine that hold it, and a live process
// that the test starts stands in for another running program.

#include <RivoraDocument/PackageLock.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QSysInfo>

#include <memory>

namespace tarvelo::testing {

// Writes the lock file of `packagePath` as the named process would have.
inline bool writePackageLock(const QString& packagePath, qint64 processID, const QString& program,
                             const QString& host = QSysInfo::machineHostName())
{
    QFile file(rivora::PackageLock::lockFilePath(packagePath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text =
        QByteArray::number(processID) + '\n' + program.toUtf8() + '\n' + host.toUtf8() + '\n';
    return file.write(text) == text.size();
}

// A process that keeps running until the object goes: another program,
// as far as a lock can tell.
class RunningProcess {
public:
    RunningProcess()
    {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        m_process.waitForStarted(30000);
    }
    ~RunningProcess()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    qint64 id() const { return m_process.processId(); }
    // What its lock file would name it: its executable's file name.
    static QString program() { return QStringLiteral("sleep"); }

private:
    QProcess m_process;
};

// The number of a process that has ended.
inline qint64 endedProcessID()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted(30000);
    const qint64 id = process.processId();
    process.waitForFinished(30000);
    return id;
}

} // namespace tarvelo::testing
