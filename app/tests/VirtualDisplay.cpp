/*
 * Gives a test an X server of its own, with a window manager on request, and looks at it, types
 * and clicks as a user at a desktop would. The constructor starts the server, reads the display
 * number from its output and opens the connection that the methods share. Windows are found by the
 * start of their title, through a walk from the root window's children down to the window that
 * carries one. The methods that look or type use the connection without testing it, so the
 * constructor must have succeeded before they are called.
 */
#include "VirtualDisplay.h"

#include <QStandardPaths>
#include <QTest>

// After Qt: the X headers define names (None, Bool, Status) that Qt uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// The connection is passed around as an untyped pointer; this gives it back its Xlib type.
Display* display(void* handle)
{
    return static_cast<Display*>(handle);
}

// Windows of the program come and go while the test looks at them: a request
// about a window that has just closed fails, and that is no error of the
// test. (Xlib's own handler would end the process.) Such a request returns
// its failure, and the caller goes on as if the window were not there.
int ignoreGoneWindows(Display*, XErrorEvent*)
{
    return 0;
}

// The window's title as the desktop shows it: _NET_WM_NAME (UTF-8), else WM_NAME.
QString titleOf(Display* x, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    // The length is counted in units of 32 bits, so 4096 reads at most 16384 bytes of the title.
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &value) == Success &&
        value) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char*>(value), int(count));
        XFree(value);
        // An empty title counts as none and leads on to WM_NAME.
        if (!title.isEmpty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(x, window, &name) == 0 || !name) return {};
    const QString title = QString::fromLocal8Bit(name);
    XFree(name);
    return title;
}

// A top-level window of a program as the desktop shows it: the program's own
// window, which carries the title, and the window manager's frame around it
// (the program's window itself when no window manager runs).
struct TopLevel {
    Window client;
    Window frame;
    QString title;
};

// The window at or below `window`, at most `depth` levels down, that carries
// a title: a window manager reparents the program's window into windows of
// its own.
Window titledWithin(Display* x, Window window, int depth)
{
    // The window's own title wins over those of its children. A result of 0 means that no title
    // was found or that the window is gone.
    if (!titleOf(x, window).isEmpty()) return window;
    if (depth == 0) return 0;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    // Goes depth first and stops at the first hit, so the list of children can be freed only after
    // the loop.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = titledWithin(x, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}

// The top-level windows on screen, bottom to top.
QList<TopLevel> topLevels(Display* x)
{
    QList<TopLevel> windows;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count)) return windows;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Skips windows that are not shown and those that closed after the tree was read, for
        // which the request fails.
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // Looks at the root's child itself and up to three levels below it. A window without a
        // title at these levels is left out of the list.
        if (const Window client = titledWithin(x, children[i], 3))
            windows.append({client, children[i], titleOf(x, client)});
    }
    if (children) XFree(children);
    return windows;
}

// Matches the start of the title, so "Untitled" also finds "Untitled 2". Of several matches the
// lowest in the stacking order is returned, since the list runs from bottom to top.
std::optional<TopLevel> topLevel(Display* x, const QString& title)
{
    for (const TopLevel& window : topLevels(x))
        if (window.title.startsWith(title)) return window;
    return std::nullopt;
}

} // namespace

VirtualDisplay::VirtualDisplay(QSize size)
{
    // The server picks a free display number and writes it to its output.
    m_server.start(QStringLiteral(TARVELO_XVFB_PATH),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Each early return in this constructor leaves the object without a connection.
    if (!m_server.waitForStarted(30000)) return;
    // The output can arrive in pieces, so it is gathered until the newline that ends the number.
    // The wait also ends when the server has exited, and the check after it tells the two apart.
    QByteArray number;
    (void)QTest::qWaitFor(
        [&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        },
        60000);
    if (!number.contains('\n')) return;
    // An output of "99" and a newline becomes ":99", the form that XOpenDisplay and DISPLAY
    // expect.
    m_name = u':' + QString::fromLatin1(number.trimmed());
    (void)QTest::qWaitFor(
        [&] {
            // Tried again until the server accepts the connection or the time is up.
            m_display = XOpenDisplay(m_name.toLocal8Bit().constData());
            return m_display != nullptr;
        },
        30000);
    // Holds for the whole process, so it also covers any other Xlib connection in it.
    XSetErrorHandler(ignoreGoneWindows);
    // A key is pressed and released at once; a busy server that got to the
    // release late would otherwise repeat the key.
    if (m_display) {
        XAutoRepeatOff(display(m_display));
        XSync(display(m_display), False);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    // Xlib ends the process when it loses its server, so the connection is closed first and the
    // server stopped last, after the window manager that depends on it.
    if (m_display) XCloseDisplay(display(m_display));
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(30000)) m_windowManager.kill();
    }
    m_server.terminate();
    if (!m_server.waitForFinished(30000)) m_server.kill();
}

bool VirtualDisplay::startWindowManager()
{
    if (!m_display) return false;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) return false; // tools/install-deps installs it
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    // Its configuration and cache in a folder of the test's own.
    environment.insert(QStringLiteral("HOME"), m_windowManagerHome.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       m_windowManagerHome.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                       m_windowManagerHome.filePath(QStringLiteral("cache")));
    // Has to be set before the start, since a running process keeps the environment it was given.
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(30000)) return false;
    // Running once it names itself on the root window.
    Display* x = display(m_display);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    // The wait ends either when the property appears or when the window manager exits. The state
    // is tested once more afterwards, so an early exit gives false and not success.
    return QTest::qWaitFor(
               [&] {
                   Atom type = 0;
                   int format = 0;
                   unsigned long count = 0;
                   unsigned long after = 0;
                   unsigned char* value = nullptr;
                   const bool named =
                       XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &value) == Success &&
                       value && count == 1;
                   if (value) XFree(value);
                   return named || m_windowManager.state() != QProcess::Running;
               },
               60000) &&
           m_windowManager.state() == QProcess::Running;
}

std::optional<QRect> VirtualDisplay::frameGeometry(const QString& title) const
{
    Display* x = display(m_display);
    const std::optional<TopLevel> window = topLevel(x, title);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(x, window->frame, &attributes)) return std::nullopt;
    // X counts width and height without the border, which lies on both sides: a width of 800 with
    // a border of 1 takes up 802. The position already is that of the border's outer corner.
    const int border = attributes.border_width;
    return QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
}

QRect VirtualDisplay::availableArea() const
{
    Display* x = display(m_display);
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, root, &attributes)) return {};
    // The whole screen remains the answer when no work area has been published, as without a
    // window manager.
    QRect area(0, 0, attributes.width, attributes.height);
    // Of the first desktop: left, top, width and height.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(x, root, XInternAtom(x, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &value) == Success &&
        value && format == 32 && count == 4) {
        // Xlib delivers values of format 32 as unsigned long, even where that type has 64 bits, so
        // reading them as 32-bit integers would give wrong numbers.
        const auto* numbers = reinterpret_cast<const unsigned long*>(value);
        area = QRect(int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3]));
    }
    if (value) XFree(value);
    return area;
}

QImage VirtualDisplay::grab() const
{
    Display* x = display(m_display);
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, root, &attributes)) return {};
    XImage* image =
        XGetImage(x, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage shown(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int row = 0; row < attributes.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(row));
        for (int column = 0; column < attributes.width; ++column) {
            // Red lies in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xff8000 becomes
            // 255, 128, 0.
            const unsigned long pixel = XGetPixel(image, column, row);
            line[column] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return shown;
}

// Both key and modifiers are X keysym names, such as "Return" or "Control_L". The server sends the
// key to whatever window has the focus, so that has to be set beforehand.
void VirtualDisplay::type(const char* key, const QStringList& modifiers)
{
    Display* x = display(m_display);
    QList<KeyCode> held;
    for (const QString& modifier : modifiers)
        held.append(XKeysymToKeycode(x, XStringToKeysym(modifier.toLatin1().constData())));
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(key));
    for (const KeyCode modifier : held)
        XTestFakeKeyEvent(x, modifier, True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    // The modifiers stay down until the key is released and come up in reverse order: Control
    // down, Shift down, key down, key up, Shift up, Control up.
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        XTestFakeKeyEvent(x, *it, False, CurrentTime);
    // Waits until the server has handled the events, not until the program has reacted to them; a
    // test still has to wait for the effect.
    XSync(x, False);
}

QString VirtualDisplay::focusedTitle() const
{
    Display* x = display(m_display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    // From the window that has the focus up to the top level that has a name.
    const Window root = DefaultRootWindow(x);
    // The focus can be 0 or PointerRoot, which are not windows and have no parent to climb to. It
    // can also lie on an untitled inner window, hence the walk upwards, which ends at the root.
    while (focus != 0 && focus != PointerRoot && focus != root) {
        const QString title = titleOf(x, focus);
        if (!title.isEmpty()) return title;
        Window parent = 0;
        Window rootReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, focus, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        focus = parent;
    }
    return {};
}

bool VirtualDisplay::focusWindow(const QString& title)
{
    Display* x = display(m_display);
    const std::optional<TopLevel> window = topLevel(x, title);
    if (!window) return false;
    // The frame is raised, because it is what the desktop stacks, but the focus goes to the
    // program's own window inside it.
    XRaiseWindow(x, window->frame);
    XSetInputFocus(x, window->client, RevertToParent, CurrentTime);
    XSync(x, False);
    // Says that the window was found and the requests were sent, not that the focus has arrived.
    return true;
}

bool VirtualDisplay::click(const QString& title, double x, double y)
{
    Display* server = display(m_display);
    const std::optional<TopLevel> window = topLevel(server, title);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(server, window->client, &attributes)) return false;
    // Where the window's inside lies on screen.
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(server, window->client, DefaultRootWindow(server), 0, 0, &left, &top, &child);
    // x and y are fractions of the window's inside: 0.5 and 0.5 in a window of 800 by 600 at (100,
    // 50) point to (500, 350). The screen number -1 means the one the pointer is on.
    XTestFakeMotionEvent(server, -1, left + int(attributes.width * x), top + int(attributes.height * y),
                         CurrentTime);
    XTestFakeButtonEvent(server, 1, True, CurrentTime);
    XTestFakeButtonEvent(server, 1, False, CurrentTime);
    XSync(server, False);
    return true;
}

void VirtualDisplay::pointAway(const QString& title)
{
    Display* server = display(m_display);
    const std::optional<TopLevel> window = topLevel(server, title);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(server, window->client, &attributes)) return;
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(server, window->client, DefaultRootWindow(server), 0, 0, &left, &top, &child);
    // Moves the pointer without a click to nine tenths of the width and half the height, which is
    // (720, 300) inside a window of 800 by 600.
    XTestFakeMotionEvent(server, -1, left + attributes.width * 9 / 10, top + attributes.height / 2,
                         CurrentTime);
    XSync(server, False);
}

bool VirtualDisplay::menuShown() const
{
    Display* x = display(m_display);
    const Atom typeName = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    const Atom dropDown = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
    const Atom popUp = XInternAtom(x, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count)) return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes{};
        // Menus are placed by the program itself, never framed.
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable ||
            !attributes.override_redirect)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long atoms = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(x, children[i], typeName, 0, 16, False, XA_ATOM, &type, &format, &atoms,
                               &after, &value) == Success &&
            value && format == 32) {
            // A window may list several types, so a menu type counts at any place among them.
            const auto* kinds = reinterpret_cast<const Atom*>(value);
            for (unsigned long k = 0; k < atoms; ++k)
                shown = shown || kinds[k] == dropDown || kinds[k] == popUp;
        }
        if (value) XFree(value);
    }
    if (children) XFree(children);
    return shown;
}

// Follows the stacking order, so the last title is that of the topmost window.
QStringList VirtualDisplay::windowTitles() const
{
    QStringList titles;
    for (const TopLevel& window : topLevels(display(m_display)))
        titles.append(window.title);
    return titles;
}
