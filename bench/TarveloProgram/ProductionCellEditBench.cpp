// One cell edit in an input list of 10,000 rows, end to end: the list editor
// builds and checks the new list, the window validates and performs the
// command on the document, and the pane and its grid take the new project
// (goal: at most 50 ms). Also a notes keystroke while the input list is shown.

#include "BenchmarkSupport.h"

#include "production/ProductionDataView.h"
#include "production/ProductionGrid.h"
#include "session/EditorSession.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

using namespace rivora;
using namespace tarvelo;

namespace {

// The lambdas below capture this, so a Window must stay at one address and not be copied or moved.
// Members are destroyed in reverse order: the pane goes first, then the session its hooks call,
// then the undo stack the session was given.
struct Window {
    explicit Window(int rows)
    {
        RivoraProject project = RivoraProject::newDocument();
        for (int i = 0; i < rows; ++i) {
            InputChannel input;
            input.id = QUuid::createUuid();
            input.channel = i + 1;
            input.source = QStringLiteral("Source %1").arg(i + 1);
            input.microphoneOrDI = QStringLiteral("SM57");
            project.inputs.append(input);
        }
        project.notes = {ProjectNote{QUuid::createUuid(), QStringLiteral("Load in"), QString()}};
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // Taken before the move on the next line, after which owned is null and the session has
        // the ownership.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
        ProductionDataHooks hooks;
        // The explicit return type matters: without it the lambda would return a copy of the whole
        // project, 10,000 inputs included.
        hooks.lists.currentProject = [this]() -> const RivoraProject& { return session->project(); };
        hooks.lists.onCommand = [this](const DocumentCommand& command, const QString& name) {
            return session->tryPerform(command, name);
        };
        hooks.onReplaceNotes = [this](const QList<ProjectNote>& notes) {
            session->tryPerform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
        };
        pane = std::make_unique<ProductionDataView>(std::move(hooks));
        pane->resize(1000, 400);
        pane->setProject(session->project(), session->preflightIssues());
        // With the pane as context object, the connection ends when the pane is destroyed. A
        // signal emitted on this thread runs the refresh inside the emit, so its cost falls within
        // the timed edit.
        QObject::connect(session.get(), &EditorSession::projectChanged, pane.get(),
                         [this] { pane->setProject(session->project(), session->preflightIssues()); });
        pane->show();
        // Handles the events that show() queued, so they don't land in the first timed iteration.
        QCoreApplication::processEvents();
    }

    QUndoStack undo;
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ProductionDataView> pane;
};

void BM_CellEditTenThousandRows(benchmark::State& state)
{
    Window window(int(state.range(0)));
    ProductionGrid& grid = *window.pane->recordsEditor()->grid();
    // With 10,000 rows this is row 5000, column 1, in the middle of the list.
    const QModelIndex cell = grid.model()->index(int(state.range(0)) / 2, 1);
    int n = 0;
    for (auto _ : state) {
        // The counter gives each edit a new text ("Vocal 1", "Vocal 2"), so no iteration repeats
        // the one before.
        const bool stored = grid.model()->setData(cell, QStringLiteral("Vocal %1").arg(++n), Qt::EditRole);
        if (!stored) state.SkipWithError("edit refused");
    }
    state.counters["undoSteps"] = window.undo.count();
}
BENCHMARK(BM_CellEditTenThousandRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_NotesKeystrokeWithTenThousandInputs(benchmark::State& state)
{
    Window window(10'000);
    int n = 0;
    for (auto _ : state) {
        // The list is implicitly shared; writing to notes[0] detaches this copy and leaves the
        // session's project unchanged until the command runs. Index 0 exists because Window adds
        // one note.
        QList<ProjectNote> notes = window.session->project().notes;
        notes[0].body = QStringLiteral("Dock %1").arg(++n);
        window.session->tryPerform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
    }
}
BENCHMARK(BM_NotesKeystrokeWithTenThousandInputs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
