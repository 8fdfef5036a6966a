#pragma once

#include <RivoraCore/PlotItem.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace tarvelo {

// What the editor of a document window offers the menus: one closure per
// menu action and the flags that enable the items. The window's editor builds
// a fresh value whenever its state changes; the menus read it when they are
// refreshed and call the closure when an item is chosen.
//
// A closure that is left empty is an action this window does not offer yet:
// the menus show its item disabled.
struct EditorActions {
    std::function<void()> undo;
    std::function<void()> redo;
    bool canUndo = false;
    bool canRedo = false;
    // The names of the edits that Undo and Redo would take back or do again
    // ("Move Symbols"); empty when there is none.
    QString undoActionName;
    QString redoActionName;
    // The standard edit items when no text field takes them: they act on the
    // canvas and its selection.
    std::function<void()> copy;
    std::function<void()> cut;
    std::function<void()> paste;
    std::function<void()> selectAll;
    bool canCopy = false;
    bool canCut = false;
    bool canPaste = false;
    bool canSelectAll = false;
    std::function<void()> showSymbolPicker;
    std::function<void()> duplicateSelection;
    std::function<void()> deleteSelection;
    std::function<void(rivora::ItemAlignment)> alignSelection;
    std::function<void()> groupSelection;
    std::function<void()> ungroupSelection;
    bool hasSelection = false;
    std::function<void()> rotateSelection;
    std::function<void(bool horizontally)> flipSelection;
    std::function<void()> toggleLockSelection;
    // Front to back, for the "Move to Layer" menu.
    QList<rivora::PlotLayer> layers;
    std::function<void(const QUuid& layerID)> moveSelectionToLayer;
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> zoomToFit;
    bool canZoomIn = false;
    bool canZoomOut = false;
    std::function<void()> show3DView;
    std::function<void()> showQuickStart;
    std::function<void()> exportRivoraPDF;
    std::function<void()> exportRivoraWithInputListPDF;
    std::function<void()> exportFullProductionPDF;
    bool canExportInputList = false;
    bool canExportProductionData = false;
    std::function<void(int dpi)> exportPNG;
    std::function<void(int dpi)> exportJPEG;
    std::function<void()> exportInputCSV;
    std::function<void()> exportMonitorCSV;
    bool canExportMonitorMixes = false;
    std::function<void()> printDocument;
    std::function<void()> toggleInspector;
};

} // namespace tarvelo
