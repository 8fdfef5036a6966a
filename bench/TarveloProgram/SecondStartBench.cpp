// A second start of the built program with a project: from starting
// `tarvelo PATH` until the program already running shows the project's
// window. Goal: at most 150 ms; the second process itself ends within a
// second.
//
// Later starts while the running program opens the dense plot of 20,000
// symbols (random sizes, turns and places over 12 x 8 m, labelled) given
// on its command line: from the moment it listens, a start claims every
// 100 ms, through the read of the project, its window and the placing of
// its labels, 15 s in all. Goal: every start answered within 250 ms
// (slowest_ms); typical_ms is the median answer, answers how many starts
// were answered in a run, and open_ms the longest time from listening until
// the project's window showed.

#include "BenchmarkSupport.h"
#include "ProgramBenchSupport.h"

#include "shell/ProgramInstance.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// The running program, on settings and a socket of the benchmark's own.
class FirstProgram {
public:
    explicit FirstProgram(const QTemporaryDir& home, const QStringList& arguments = {})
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
        m_process.start(QStringLiteral(TARVELO_PROGRAM_PATH), arguments);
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
    // Reads the program's messages for `milliseconds`, so that its pipe
    // never fills meanwhile.
    void follow(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            m_process.waitForReadyRead(std::max(0, int(std::min<qint64>(5, milliseconds - clock.elapsed()))));
            m_messages += QString::fromUtf8(m_process.readAllStandardError());
        } while (clock.elapsed() < milliseconds && m_process.state() != QProcess::NotRunning);
    }
    const QString& messages() const { return m_messages; }
    // The socket it listens at, from its "Listening: " message.
    QString serverName() const
    {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Listening: (\\S+)")).match(m_messages);
        return match.hasMatch() ? match.captured(1) : QString();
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

void BM_LaterStartsWhileADensePlotOpens(benchmark::State& state)
{
    QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("Dense.tarvelo"));
    if (!benchsupport::writeDensePackage(package, 20'000)) {
        state.SkipWithError("the dense plot's package could not be written");
        return;
    }
    std::vector<double> answers;
    double openMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        FirstProgram first(home, {package});
        if (!first.waitFor(QStringLiteral("Listening: "))) {
            state.SkipWithError("the first program did not start");
            break;
        }
        const QString name = first.serverName();
        state.ResumeTiming();
        QElapsedTimer since;
        since.start();
        bool handedOver = true;
        qint64 shownAt = 0;
        while (handedOver && since.elapsed() < 15'000) {
            tarvelo::ProgramInstance later(name);
            QElapsedTimer took;
            took.start();
            handedOver = later.claim({}) == tarvelo::ProgramInstance::Role::handedOver;
            answers.push_back(double(took.nsecsElapsed()) / 1e6);
            first.follow(100);
            if (shownAt == 0 && first.messages().contains(QStringLiteral("Window shown: ")))
                shownAt = since.elapsed();
        }
        state.PauseTiming();
        if (!handedOver) state.SkipWithError("a later start was not handed over");
        if (shownAt == 0) state.SkipWithError("the running program did not show the project");
        openMs = std::max(openMs, double(shownAt));
        state.ResumeTiming();
    }
    if (answers.empty()) return;
    std::sort(answers.begin(), answers.end());
    state.counters["slowest_ms"] = answers.back();
    state.counters["typical_ms"] = answers[answers.size() / 2];
    state.counters["answers"] = double(answers.size()) / double(state.iterations());
    state.counters["open_ms"] = openMs;
}
BENCHMARK(BM_LaterStartsWhileADensePlotOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QCoreApplication>(argc, argv);
}
