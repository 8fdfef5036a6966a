/*
 * Asks the X server which frame the window manager has put around a window. Two answers must stay
 * apart: no value means that nothing can be learned this way, and margins of zero mean that the
 * window manager does report frames but has none for this window yet. Atoms are looked up first,
 * then the root window's list of supported features, and last the window's own property. Each
 * request waits for its reply, so a call costs several round trips to the display server.
 */
#include "shell/WindowManagerFrame.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tarvelo {

namespace {

// Replies from xcb are allocated with malloc and belong to the caller, so they go back through
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks only for an atom that exists already; an unknown name comes back as XCB_ATOM_NONE
    // instead of being created.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property of `type`, at most `count` of them; none
// when the window does not have it.
std::optional<std::vector<uint32_t>> propertyValues(xcb_connection_t* connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type, uint32_t count)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, count), nullptr));
    if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: four margins take 16 bytes, so 16 / 4 gives 4 values. They are
    // copied because the reply is freed on return.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

std::optional<QMargins> announcedFrameMargins(const QWindow& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The platform window is checked before winId() below, which would otherwise create it.
    if (!connection || !window.handle()) return std::nullopt;
    const xcb_atom_t extents = existingAtom(connection, "_NET_FRAME_EXTENTS");
    const xcb_atom_t supported = existingAtom(connection, "_NET_SUPPORTED");
    if (extents == XCB_ATOM_NONE || supported == XCB_ATOM_NONE) return std::nullopt;
    const auto id = xcb_window_t(window.winId());
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    if (!tree) return std::nullopt;
    // A window manager that sets the property lists it among those it supports.
    const std::optional<std::vector<uint32_t>> features =
        propertyValues(connection, tree->root, supported, XCB_ATOM_ATOM, 1024);
    if (!features || std::find(features->cbegin(), features->cend(), extents) == features->cend())
        return std::nullopt;
    const std::optional<std::vector<uint32_t>> sides =
        propertyValues(connection, id, extents, XCB_ATOM_CARDINAL, 4);
    if (!sides || sides->size() != 4) return QMargins();
    // Left, right, top and bottom, in the display's pixels.
    const qreal ratio = window.devicePixelRatio();
    const auto side = [ratio](uint32_t pixels) { return int(std::lround(pixels / ratio)); };
    // The property's order differs from that of QMargins, hence the indices 0, 2, 1, 3. Values 2,
    // 2, 56, 4 at ratio 2 become left 1, top 28, right 1, bottom 2.
    return QMargins(side((*sides)[0]), side((*sides)[2]), side((*sides)[1]), side((*sides)[3]));
}

} // namespace tarvelo
