#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A virtual X display of a test's own (Xvfb), 1600 x 1000 pixels unless
// given another size, on which a
// started program shows its windows and receives keys typed through the XTEST
// extension, as from a real keyboard. Without a window manager unless one is
// started; the windows are found by title either way.
class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize size = {1600, 1000});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether the display is running and reachable.
    bool isValid() const { return m_display != nullptr; }
    // The value of DISPLAY for programs that use it (":N").
    const QString& name() const { return m_name; }

    // Presses and releases `key` (never repeated by the server, however late
    // it gets to the release) (an X key name: "Return", "Escape", "d",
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
    // Rests the pointer on the right part of the window whose title starts
    // with `title`, away from where its menus drop down: a menu that opens
    // under the pointer takes it as a person's.
    void pointAway(const QString& title);
    // Whether a menu is open on screen: a menu of a menu bar, or a pop-up
    // menu (not a tool tip).
    bool menuShown() const;

    // Starts a window manager (openbox) on the display, which frames every
    // window with a title bar and borders; true once it runs.
    bool startWindowManager();
    // The whole area on screen of the top-level window whose title starts
    // with `title`: with a window manager its frame, title bar and borders
    // included; none when there is no such window.
    std::optional<QRect> frameGeometry(const QString& title) const;
    // The part of the screen that windows may take, as the window manager
    // announces it (without its panels); the whole screen without one.
    QRect availableArea() const;
    // What the display shows.
    QImage grab() const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryDir m_windowManagerHome;
    QString m_name;
    void* m_display = nullptr;
};
