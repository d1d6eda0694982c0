/*
 * Finds the rectangle of the window under a point by walking the X window tree from the root.
 * WindowAt picks the topmost visible top-level window there, looks inside it for the application's
 * own window, and then descends to the deepest child holding the point. Rectangles are in root
 * coordinates at every level, so the point is never converted. Nothing is cached: each call asks
 * the server again, and windows that vanish meanwhile are left out.
 */
#include "platform/x11_window_tree.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace orvane {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A unique_ptr with a function pointer as deleter must be given that pointer each time; this
// supplies it and deduces the reply type.
template <typename T>
Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// A child that can be seen, with its outer rectangle in root coordinates.
struct Seen {
    xcb_window_t window = 0;
    ScreenRect outer;
    // Already included in `outer`. It is kept because children are placed relative to the inside
    // of the border.
    int border = 0;
};

}  // namespace

struct X11WindowTree::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmState = 0;

    // Also closes the connection when Open returns early, including one that failed to connect.
    ~Impl() {
        if (connection != nullptr)
            xcb_disconnect(connection);
    }

    // The visible children of `parent` (whose inside starts at ox, oy), topmost first.
    std::vector<Seen> Children(xcb_window_t parent, int ox, int oy,
                               const std::vector<uint32_t>& skip) {
        std::vector<Seen> seen;
        auto tree =
            Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
        if (!tree)
            return seen;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // All questions first, then the answers: one round trip for the whole level.
        std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<size_t>(count));
        std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            attributes[size_t(i)] = xcb_get_window_attributes(connection, children[i]);
            geometry[size_t(i)] = xcb_get_geometry(connection, children[i]);
        }
        // The server lists children from bottom to top, so walking backwards puts the topmost
        // first. The searches rely on that order to take the first hit.
        for (int i = count - 1; i >= 0; --i) {
            // Both replies are taken before any test, so that none is left queued for a skipped
            // window. A null reply usually means the window was destroyed in between.
            auto a =
                Owned(xcb_get_window_attributes_reply(connection, attributes[size_t(i)], nullptr));
            auto g = Owned(xcb_get_geometry_reply(connection, geometry[size_t(i)], nullptr));
            if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE ||
                a->_class == XCB_WINDOW_CLASS_INPUT_ONLY ||
                std::find(skip.begin(), skip.end(), children[i]) != skip.end())
                continue;
            const int b = g->border_width;
            // X gives the position of the border's outer corner but the size without the border.
            // With ox 100, x 10, width 300 and border 2, the outer rectangle starts at 110 and is
            // 304 wide, and its own children count from 112.
            seen.push_back({children[i],
                            {ox + g->x, oy + g->y, int(g->width) + 2 * b, int(g->height) + 2 * b},
                            b});
        }
        return seen;
    }

    // The right and bottom edges are outside: x 10 with width 5 holds 10 to 14. Adjacent windows
    // therefore never both claim a point.
    static bool Holds(const ScreenRect& r, int x, int y) {
        return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    }

    // The deepest visible window under the point inside `top` (which holds it).
    Seen Deepest(Seen top, int x, int y, const std::vector<uint32_t>& skip) {
        // Goes down one level per pass and stops where no visible child holds the point, or where
        // the children cannot be read.
        for (;;) {
            const std::vector<Seen> children =
                Children(top.window, top.outer.x + top.border, top.outer.y + top.border, skip);
            auto hit = std::find_if(children.begin(), children.end(),
                                    [&](const Seen& s) { return Holds(s.outer, x, y); });
            if (hit == children.end())
                return top;
            top = *hit;
        }
    }

    bool HasWmState(xcb_window_t window) {
        if (wmState == 0)
            return false;
        // Asks for zero bytes of the value, as only its existence matters: the type is None when
        // the window lacks the property.
        auto p = Owned(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        return p && p->type != XCB_NONE;
    }

    // The application's own window inside a window manager's frame, one or two levels down.
    std::optional<Seen> ClientIn(const Seen& frame, const std::vector<uint32_t>& skip) {
        // A top-level window that carries the property is itself the application's window, so
        // there is no frame to look into.
        if (HasWmState(frame.window))
            return std::nullopt;
        for (const Seen& child : Children(frame.window, frame.outer.x + frame.border,
                                          frame.outer.y + frame.border, skip)) {
            // Each child is followed by its own children before the next sibling is tried. The
            // point plays no part in this search; WindowAt checks it afterwards.
            if (HasWmState(child.window))
                return child;
            for (const Seen& grandChild : Children(child.window, child.outer.x + child.border,
                                                   child.outer.y + child.border, skip)) {
                if (HasWmState(grandChild.window))
                    return grandChild;
            }
        }
        return std::nullopt;
    }
};

std::unique_ptr<X11WindowTree> X11WindowTree::Open(const char* displayName, std::string* error) {
    auto impl = std::make_unique<Impl>();
    int screenNumber = 0;
    impl->connection = xcb_connect(displayName, &screenNumber);
    if (impl->connection == nullptr || xcb_connection_has_error(impl->connection)) {
        if (error)
            *error = "cannot connect to the X display";
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    // The display name asked for a screen the server lacks, such as ":0.3" on a server with one
    // screen.
    if (it.rem == 0) {
        if (error)
            *error = "the X display has no such screen";
        return nullptr;
    }
    impl->root = it.data->root;
    const char name[] = "WM_STATE";
    // Looks the atom up without creating it. If it does not exist, wmState stays 0 and HasWmState
    // answers false for every window.
    auto atom = Owned(xcb_intern_atom_reply(
        impl->connection, xcb_intern_atom(impl->connection, 1, sizeof name - 1, name), nullptr));
    if (atom)
        impl->wmState = atom->atom;
    return std::unique_ptr<X11WindowTree>(new X11WindowTree(std::move(impl)));
}

X11WindowTree::X11WindowTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
X11WindowTree::~X11WindowTree() = default;

std::optional<ScreenRect> X11WindowTree::WindowAt(int x, int y, const std::vector<uint32_t>& skip) {
    const std::vector<Seen> tops = impl_->Children(impl_->root, 0, 0, skip);
    auto top = std::find_if(tops.begin(), tops.end(),
                            [&](const Seen& s) { return Impl::Holds(s.outer, x, y); });
    if (top == tops.end())
        return std::nullopt;
    // With a frame from y 100 and its client from y 130, a point at y 110 gives the whole frame,
    // while one at y 300 inside the client goes on to its deepest child.
    if (const std::optional<Seen> client = impl_->ClientIn(*top, skip)) {
        // On the frame's decoration: the whole framed window, as its title bar belongs to it.
        if (!Impl::Holds(client->outer, x, y))
            return top->outer;
        return impl_->Deepest(*client, x, y, skip).outer;
    }
    // No separate client was found, so the descent starts at the top-level window itself.
    return impl_->Deepest(*top, x, y, skip).outer;
}

}  // namespace orvane
