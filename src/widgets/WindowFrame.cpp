/*
 * Asks the X11 window manager for a window's frame sizes and waits for its answer. The request
 * goes to the root window as a client message; the answer comes back as a property on the window
 * itself, which is polled until it holds four values or the time runs out. Builds without
 * GLYPHLOOM_WITH_XCB give nothing.
 */
#include "widgets/WindowFrame.h"

#include <QWidget>
#include <cmath>

#ifdef GLYPHLOOM_WITH_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#endif

#ifdef GLYPHLOOM_WITH_XCB
namespace {

// How long the window manager is given to answer.
constexpr auto kAnswerTime = std::chrono::milliseconds(500);

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// An absent property, or one of another type, gives an empty vector, which the caller takes as no
// answer. The values are copied out before the reply is freed.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, int count) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr);
  std::vector<std::uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

}  // namespace
#endif

std::optional<QMargins> RequestFrameMargins([[maybe_unused]] QWidget* window) {
#ifdef GLYPHLOOM_WITH_XCB
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (Cardinals(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty()) {
    return std::nullopt;  // no window manager: no frame
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");

  xcb_client_message_event_t request;
  std::memset(&request, 0, sizeof request);
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);

  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  std::vector<std::uint32_t> e;
  // The property is read before the clock is checked, so extents already present are used without
  // a sleep.
  while ((e = Cardinals(c, id, extents, XCB_ATOM_CARDINAL, 4)).size() < 4) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Device pixels, left, right, top, bottom; in window pixels rounded up, so
  // that the whole frame is counted at any scale.
  const qreal ratio = window->devicePixelRatioF();
  const auto side = [ratio](std::uint32_t device) {
    // At ratio 1.5, 4 device pixels are 2.67 and become 3; the 1e-9 keeps rounding noise just
    // above a whole number from adding a pixel.
    return static_cast<int>(std::ceil(device / ratio - 1e-9));
  };
  // QMargins takes left, top, right, bottom, so the second and third values change places.
  return QMargins(side(e[0]), side(e[2]), side(e[1]), side(e[3]));
#else
  return std::nullopt;
#endif
}
