#pragma once

#include "editor/CanvasOverlays.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/EditorWorkspace.h"
#include "session/EditorSession.h"

#include <RivoraCanvas/StageCanvas.h>

#include <stdexcept>

namespace programtest {

// The parts the assembly of an editor window places below its root view.
template <typename Part> Part& assembledPart(const QWidget* editor)
{
    Part* part = editor ? editor->findChild<Part*>() : nullptr;
    if (!part) throw std::runtime_error("the editor has no such part");
    return *part;
}

// The window's layout state and navigation.
inline tarvelo::EditorWorkspace& workspaceOf(const QWidget* editor)
{
    return assembledPart<tarvelo::EditorWorkspace>(editor);
}
inline tarvelo::EditorSession& sessionOf(const QWidget* editor)
{
    return workspaceOf(editor).session();
}
inline tarvelo::EditorCanvas& canvasOf(const QWidget* editor)
{
    return assembledPart<tarvelo::EditorCanvas>(editor);
}
inline tarvelo::EditorExports& exportsOf(const QWidget* editor)
{
    return assembledPart<tarvelo::EditorExports>(editor);
}

} // namespace programtest
