#pragma once
// The few X requests the real-window tests make from outside the program:
// finding its window by caption, where it lies, and asking it to close as a
// window manager would.

#include <xcb/xcb.h>

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  // A mapped top-level window whose title is `caption`.
  std::optional<xcb_window_t> FindWindow(const std::string& caption);
  // The window's top-left corner on the screen.
  QPoint Origin(xcb_window_t window);
  // The window's width and height, and the screen's.
  QSize Size(xcb_window_t window);
  QSize ScreenSize() const;
  // Sends WM_DELETE_WINDOW, the message of a window's close button.
  void Close(xcb_window_t window);
  // The process that owns the window, as its _NET_WM_PID says; 0 when it
  // does not say.
  int Pid(xcb_window_t window);
  // Whether a window manager runs on the screen (_NET_SUPPORTING_WM_CHECK).
  bool WindowManagerRunning();
  // The frame the window manager put around the window, as its
  // _NET_FRAME_EXTENTS say; nothing before it has said.
  std::optional<QMargins> FrameExtents(xcb_window_t window);

 private:
  xcb_atom_t Atom(const char* name);
  // The first `count` 32-bit values of a property; fewer when it has fewer.
  std::vector<std::uint32_t> Cardinals(xcb_window_t window, const char* property, xcb_atom_t type,
                                       int count);
  std::string Title(xcb_window_t window);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};
