#pragma once

#include <QAction>
#include <QList>

#include <functional>

namespace tarvelo {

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

} // namespace tarvelo
