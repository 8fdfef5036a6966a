#pragma once

// Lock files of other programs, made by the tests: a package lock names the
// process, the program and the machine that hold it, and a live process
// that the test starts stands in for another running program.

#include <RivoraDocument/PackageLock.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QSysInfo>

#include <cerrno>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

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

// A process of this machine that has ended and that nobody has collected
// yet (a zombie): a child of the test, ended, not waited for. Collected when
// the object goes.
class ZombieProcess {
public:
    ZombieProcess()
    {
        m_id = ::fork();
        if (m_id == 0) ::_exit(0);
        // Waits for its end without collecting it.
        siginfo_t info{};
        if (m_id > 0)
            while (::waitid(P_PID, id_t(m_id), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
    }
    ~ZombieProcess()
    {
        if (m_id > 0)
            while (::waitpid(m_id, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    ZombieProcess(const ZombieProcess&) = delete;
    ZombieProcess& operator=(const ZombieProcess&) = delete;
    qint64 id() const { return m_id; }
    // The state letter the system shows for it ('Z' while it is a zombie).
    char state() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_id));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : char(0);
    }

private:
    pid_t m_id = -1;
};

} // namespace tarvelo::testing
