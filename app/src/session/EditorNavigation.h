#pragma once

#include "editing/EditorLayout.h"
#include "editing/ProductionRecords.h"

#include <RivoraCore/PreflightEngine.h>

class QWidget;

namespace tarvelo {

// What a view of the editor window may ask of the window's layout: show or
// hide a pane or a column and lead to what a link or a finding is about.
// Views get it with the session; they never reach the window or another view.
class EditorNavigation {
public:
    virtual ~EditorNavigation() = default;

    // Shows the production pane, tall enough, on one row and column.
    virtual void navigateToProduction(const ProductionNavigation& navigation) = 0;
    // Shows the production pane on its Preflight tab.
    virtual void revealPreflight() = 0;
    // Goes to the row a finding names or, failing that, selects its symbol
    // and focuses the inspector on it.
    virtual void navigateToIssue(const rivora::PreflightIssue& issue) = 0;
    // Shows the inspector column.
    virtual void showInspector() = 0;
    // Which side columns show now, and whether the production pane does.
    virtual EditorPanels visiblePanels() const = 0;
    virtual bool isProductionDataVisible() const = 0;
    // Shows or hides the symbol library; showing it below the expansive
    // width hides the inspector.
    virtual void toggleSymbolLibrary() = 0;
    // Shows or hides the production pane; showing it in a compact window
    // hides the inspector.
    virtual void toggleProductionData() = 0;
    virtual void toggleInspector() = 0;
    // A double-clicked symbol: selects it alone, shows the inspector and asks
    // it to focus the label field.
    virtual void editItem(const QUuid& itemID) = 0;
    // Gives the keyboard to the canvas, so that the keys act on the selection.
    virtual void focusCanvas() = 0;
    // The window that a view's dialogs and sheets belong to.
    virtual QWidget* dialogParent() = 0;

protected:
    EditorNavigation() = default;
    EditorNavigation(const EditorNavigation&) = default;
    EditorNavigation& operator=(const EditorNavigation&) = default;
};

} // namespace tarvelo
