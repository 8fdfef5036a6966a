#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A virtual X display of a test's own (Xvfb), on which a started program
// shows its windows and receives keys typed through the XTEST extension,
// as from a real keyboard.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether the display is running and reachable.
    bool isValid() const { return m_display != nullptr; }
    // The value of DISPLAY for programs that use it (":N").
    const QString& name() const { return m_name; }

    // Presses and releases `key` (an X key name: "Return", "Escape", "d",
    // "s") while holding the modifiers ("Control_L", "Alt_L").
    void type(const char* key, const QStringList& modifiers = {});
    // The title of the top-level window that has the keyboard focus, as the
    // desktop shows it (the program's name may follow); empty when none does.
    QString focusedTitle() const;
    // The titles of the top-level windows on screen.
    QStringList windowTitles() const;
    // Gives the keyboard to the top-level window whose title starts with
    // `title`, as a window manager does when the user clicks it; false when
    // there is none.
    bool focusWindow(const QString& title);
    // Clicks the left button at a point of that window, given as fractions
    // of its width and height.
    bool click(const QString& title, double x, double y);

private:
    QProcess m_server;
    QString m_name;
    void* m_display = nullptr;
};
