#pragma once

#include <RivoraCanvas/StageCanvas.h>

#include <QAction>
#include <QList>

#include <functional>

class QMenu;
class QWidget;

namespace tarvelo {

class EditorSession;

// A menu item that runs its own handler when chosen. Main thread only.
class ActionMenuItem final : public QAction {
    Q_OBJECT

public:
    ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent);

    // Calls the handler.
    void run();

private:
    std::function<void()> m_handler;
};

// An item that opens a submenu of the same title holding `items` in order.
// It is enabled only when `isEnabled` holds and there is at least one item.
QAction* submenuItem(const QString& title, bool isEnabled, const QList<QAction*>& items, QObject* parent);

// The canvas's context menu for a right-click target, built afresh with the
// enabling and check marks of this moment; its items act through the
// session. It deletes itself once shown and closed; a menu that is never
// shown belongs to the caller.
QMenu* makeCanvasContextMenu(EditorSession& session, const rivora::CanvasContextTarget& target,
                             QWidget* parent);

} // namespace tarvelo
