// A second start of the built program with a project: from starting
// `tarvelo PATH` until the program already running shows the project's
// window. Goal: at most 150 ms; the second process itself ends within a
// second.

#include "BenchmarkSupport.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The running program, on settings and a socket of the benchmark's own.
class FirstProgram {
public:
    explicit FirstProgram(const QTemporaryDir& home)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        if (!m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("HOME"), home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                             QStringLiteral("tarvelo.instance.info=true;tarvelo.documents.info=true"));
        m_process.setProcessEnvironment(m_environment);
        m_process.start(QStringLiteral(TARVELO_PROGRAM_PATH), {});
    }
    ~FirstProgram()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }

    const QProcessEnvironment& environment() const { return m_environment; }
    // Reads the program's messages until `message` comes.
    bool waitFor(const QString& message, int milliseconds = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_messages.contains(message)) {
            if (m_process.state() == QProcess::NotRunning || clock.elapsed() > milliseconds) return false;
            m_process.waitForReadyRead(5);
            m_messages += QString::fromUtf8(m_process.readAllStandardError());
        }
        return true;
    }

private:
    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_messages;
};

void BM_SecondStartUntilTheWindowShows(benchmark::State& state)
{
    QTemporaryDir home;
    FirstProgram first(home);
    if (!first.waitFor(QStringLiteral("Listening: "))) {
        state.SkipWithError("the first program did not start");
        return;
    }
    double secondProcessMs = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString package = home.filePath(QStringLiteral("Show %1.tarvelo").arg(run++));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
        QProcess second;
        second.setProcessEnvironment(first.environment());
        QElapsedTimer secondClock;
        state.ResumeTiming();
        secondClock.start();
        second.start(QStringLiteral(TARVELO_PROGRAM_PATH), {package});
        if (!first.waitFor(QStringLiteral("Window shown: ") + package)) {
            state.SkipWithError("the running program did not show the project");
            break;
        }
        state.PauseTiming();
        second.waitForFinished(30000);
        secondProcessMs = std::max(secondProcessMs, double(secondClock.elapsed()));
        if (second.exitCode() != 0) state.SkipWithError("the second start did not end with 0");
        state.ResumeTiming();
    }
    state.counters["second_process_max_ms"] = secondProcessMs;
}
BENCHMARK(BM_SecondStartUntilTheWindowShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QCoreApplication>(argc, argv);
}
