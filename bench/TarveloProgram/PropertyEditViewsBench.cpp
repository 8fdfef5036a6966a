// One property edit in a full editor window on a 2,000-symbol plot with 200
// inputs: a key typed into the inspector's label field of the one selected
// symbol, from the key to the inspector and the production pane both showing
// the new project. The views update while the edit is delivered; painting is
// left out of the figure.

#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "editor/EditorWorkspace.h"
#include "services/ActivationCoordinator.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

// Symbols fill a grid of 50 columns: symbol 100 falls in column 0, row 2, at (-29000, -17100), and
// symbol 1999 in column 49, row 39, at (27840, 18050). Input i is tied to symbol i, so there must
// be at least as many symbols as inputs.
RivoraProject plotProject(int symbols, int inputs)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {60000, 40000};
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < symbols; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::monitor;
        item.assetID = QStringLiteral("tvl.audio.wedge.v1");
        item.position = {-29000.0 + (i % 50) * 1160, -19000.0 + (i / 50) * 950};
        item.size = {400, 300};
        item.layerID = layer;
        item.label = QStringLiteral("Wedge %1").arg(i);
        project.items.append(item);
    }
    for (int i = 0; i < inputs; ++i) {
        InputChannel input;
        input.id = QUuid::createUuid();
        input.channel = i + 1;
        input.source = QStringLiteral("Source %1").arg(i + 1);
        input.plotItemID = project.items[i].id;
        project.inputs.append(input);
    }
    return project;
}

void waitUntilExposed(QWidget& widget)
{
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// sendEvent() delivers at once and does not take ownership, so the events can live on the stack
// and the field's handlers have run by the time this returns.
void typeKey(QWidget* target, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void BM_LabelEditToInspectorAndProductionPane(benchmark::State& state)
{
    // Declared before the app, so it is destroyed after it and the settings file's directory lasts
    // as long as the program using it.
    QTemporaryDir scratch;
    auto preferences =
        std::make_unique<tarvelo::Preferences>(scratch.filePath(QStringLiteral("settings.ini")));
    preferences->setReopenLastProject(false);
    // The analytics question would otherwise open over the window and take the keys.
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
    tarvelo::TarveloApp app(std::move(preferences));
    const RivoraProject project = plotProject(int(state.range(0)), 200);
    tarvelo::DocumentWindow* window = app.documents().newDocument(project);
    window->resize(1600, 1000);
    window->show();
    waitUntilExposed(*window);

    auto* workspace = window->findChild<tarvelo::EditorWorkspace*>();
    workspace->setProductionDataVisible(true);
    workspace->setInspectorVisible(true);
    // Symbol 100 is among the first 200, so it has an input: channel 101, "Source 101". The edited
    // symbol is therefore one that the production data refers to.
    workspace->session().setSelection({project.items[100].id});
    // Lets queued work from the selection run before the label field is looked up.
    QCoreApplication::processEvents();
    auto* label = window->findChild<QLineEdit*>(QStringLiteral("Label"));
    if (!label || !label->isVisible()) {
        state.SkipWithError("the inspector shows no label field");
        return;
    }
    label->setFocus();
    // Puts the cursor at the end without selecting, so the first key appends to the label instead
    // of replacing it.
    label->end(false);
    QCoreApplication::processEvents();

    // Typing and deleting alternate, "Wedge 100" to "Wedge 100a" and back, so the label stays the
    // same length however many iterations run.
    bool add = true;
    for (auto _ : state) {
        // Asked for anew each time, so the key goes to whatever holds the focus now and not to a
        // pointer kept from before the last edit.
        QWidget* field = QApplication::focusWidget();
        if (add)
            typeKey(field, Qt::Key_A, QStringLiteral("a"));
        else
            typeKey(field, Qt::Key_Backspace, QString());
        add = !add;
        // Events left queued by the edit, repaints among them, are handled off the clock, so they
        // do not run into the next key.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A prefix is compared because an odd number of iterations ends on "Wedge 100a" and an even
    // one on "Wedge 100". A null here means the focus has left the line edits.
    if (!focused || !focused->text().startsWith(QStringLiteral("Wedge 100")))
        state.SkipWithError("the label edit was lost");
    // Marks the edits as saved, so that the window is closed with a clean undo stack.
    window->undoStack().setClean();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
// The argument is the symbol count read through range(0); it must stay above 100 for the selected
// symbol and at 200 or more for the inputs.
BENCHMARK(BM_LabelEditToInspectorAndProductionPane)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
