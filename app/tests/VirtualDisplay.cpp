#include "VirtualDisplay.h"

#include <QTest>

// After Qt: the X headers define names (None, Bool, Status) that Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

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
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &value) == Success &&
        value) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char*>(value), int(count));
        XFree(value);
        if (!title.isEmpty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(x, window, &name) == 0 || !name) return {};
    const QString title = QString::fromLocal8Bit(name);
    XFree(name);
    return title;
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    // The server picks a free display number and writes it to its output.
    m_server.start(QStringLiteral(TARVELO_XVFB_PATH),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    if (!m_server.waitForStarted(30000)) return;
    QByteArray number;
    (void)QTest::qWaitFor(
        [&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        },
        60000);
    if (!number.contains('\n')) return;
    m_name = u':' + QString::fromLatin1(number.trimmed());
    (void)QTest::qWaitFor(
        [&] {
            m_display = XOpenDisplay(m_name.toLocal8Bit().constData());
            return m_display != nullptr;
        },
        30000);
    XSetErrorHandler(ignoreGoneWindows);
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_display) XCloseDisplay(display(m_display));
    m_server.terminate();
    if (!m_server.waitForFinished(30000)) m_server.kill();
}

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
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        XTestFakeKeyEvent(x, *it, False, CurrentTime);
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
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
            titleOf(x, children[i]).startsWith(title)) {
            XRaiseWindow(x, children[i]);
            XSetInputFocus(x, children[i], RevertToParent, CurrentTime);
            found = true;
        }
    }
    if (children) XFree(children);
    XSync(x, False);
    return found;
}

bool VirtualDisplay::click(const QString& title, double x, double y)
{
    Display* server = display(m_display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(server, DefaultRootWindow(server), &rootReturn, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(server, children[i], &attributes) && attributes.map_state == IsViewable &&
            titleOf(server, children[i]).startsWith(title)) {
            XTestFakeMotionEvent(server, -1, attributes.x + int(attributes.width * x),
                                 attributes.y + int(attributes.height * y), CurrentTime);
            XTestFakeButtonEvent(server, 1, True, CurrentTime);
            XTestFakeButtonEvent(server, 1, False, CurrentTime);
            found = true;
        }
    }
    if (children) XFree(children);
    XSync(server, False);
    return found;
}

QStringList VirtualDisplay::windowTitles() const
{
    Display* x = display(m_display);
    QStringList titles;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count)) return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable) {
            const QString title = titleOf(x, children[i]);
            if (!title.isEmpty()) titles.append(title);
        }
    }
    if (children) XFree(children);
    return titles;
}
