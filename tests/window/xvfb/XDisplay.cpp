/*
 * Talks to the X server over one xcb connection that the constructor opens and the destructor
 * closes. Queries send a request and block for its reply, and a failed request becomes an empty or
 * default result because the error details are dropped. Property reads that expect 32-bit values
 * share one helper, while titles are read as bytes. Callers must see Connected() return true
 * before using anything else, since the other methods use the connection unchecked.
 */
#include "XDisplay.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

XDisplay::XDisplay() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, so it must still be disconnected; connection_
  // then stays null and Connected() reports false.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XDisplay::~XDisplay() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t XDisplay::Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
  // The reply is malloc'ed by xcb and owned here, so the atom is copied out before the free; free
  // accepts the null of a failed request.
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::string XDisplay::Title(xcb_window_t window) {
  const xcb_atom_t netName = Atom("_NET_WM_NAME");
  std::string title;
  // The first non-empty title wins: _NET_WM_NAME, then the older WM_NAME. The length limit counts
  // 4-byte units, so 1024 reads at most 4096 bytes.
  for (xcb_atom_t property : {netName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (reply != nullptr) {
      const int length = xcb_get_property_value_length(reply);
      if (length > 0) {
        title.assign(static_cast<const char*>(xcb_get_property_value(reply)), length);
      }
      std::free(reply);
    }
    if (!title.empty()) break;
  }
  return title;
}

std::optional<xcb_window_t> XDisplay::FindWindow(const std::string& caption) {
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
  if (tree == nullptr) return std::nullopt;
  std::optional<xcb_window_t> found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  // Only direct children of the root are examined, and the first viewable one with an exactly
  // equal title ends the loop.
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
    const bool mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (mapped && Title(children[i]) == caption) found = children[i];
  }
  std::free(tree);
  return found;
}

QPoint XDisplay::Origin(xcb_window_t window) {
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  // The window's own (0, 0) is translated to root coordinates. A failed request also gives (0, 0).
  const QPoint origin = reply != nullptr ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
  std::free(reply);
  return origin;
}

QSize XDisplay::Size(xcb_window_t window) {
  xcb_get_geometry_reply_t* reply =
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  // A failed request gives the default QSize, which is invalid (-1 by -1).
  const QSize size = reply != nullptr ? QSize(reply->width, reply->height) : QSize();
  std::free(reply);
  return size;
}

QSize XDisplay::ScreenSize() const {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

void XDisplay::Close(xcb_window_t window) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  // No reply is awaited here, so without the flush the message could stay in xcb's output buffer.
  xcb_flush(connection_);
}

std::vector<std::uint32_t> XDisplay::Cardinals(xcb_window_t window, const char* property,
                                               xcb_atom_t type, int count) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, Atom(property), type, 0, count),
      nullptr);
  std::vector<std::uint32_t> values;
  // A missing property has format 0 and yields an empty vector. The value length is in bytes, so
  // 16 bytes become 4 values.
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

int XDisplay::Pid(xcb_window_t window) {
  const std::vector<std::uint32_t> pid = Cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
  return pid.empty() ? 0 : static_cast<int>(pid[0]);
}

bool XDisplay::WindowManagerRunning() {
  return !Cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).empty();
}

std::optional<QMargins> XDisplay::FrameExtents(xcb_window_t window) {
  const std::vector<std::uint32_t> e =
      Cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
  // QMargins takes left, top, right, bottom, so the middle two values swap: 1, 2, 30, 4 becomes
  // QMargins(1, 30, 2, 4).
  if (e.size() < 4) return std::nullopt;
  // left, right, top, bottom
  return QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]),
                  static_cast<int>(e[3]));
}
