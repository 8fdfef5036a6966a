#pragma once

#include "ProgramTestSupport.h"

#include "assembly/EditorAssembly.h"
#include "editor/EditorRootView.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include <QPointer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace programtest {

// A document window with the editor, outside the program object, on settings
// of its own.
struct EditorWindowFixture : ::testing::Test {
    tarvelo::testing::TemporarySettings settings;
    std::unique_ptr<tarvelo::Preferences> preferences = settings.make();
    std::unique_ptr<tarvelo::DocumentController> documents =
        std::make_unique<tarvelo::DocumentController>(*preferences);

    tarvelo::EditorRootView* open(const rivora::RivoraProject& project)
    {
        return adopt(documents->newDocument(project));
    }

    // Gives a window the documents opened an editor of its own.
    tarvelo::EditorRootView* adopt(tarvelo::DocumentWindow* opened)
    {
        window = opened;
        editor = tarvelo::assembleEditor(*window, *preferences, {.inspector = false});
        return editor;
    }

    // Closes the window without asking to save it.
    void closeWindow()
    {
        if (!window) return;
        window->undoStack().setClean();
        delete window;
        editor = nullptr;
    }

    ~EditorWindowFixture() override { closeWindow(); }

    QPointer<tarvelo::DocumentWindow> window;
    tarvelo::EditorRootView* editor = nullptr;
};

} // namespace programtest
