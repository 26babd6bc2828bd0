#pragma once
// The few X requests the real-window tests make from outside the program:
// finding its window by caption, where it lies, and asking it to close as a
// window manager would.

#include <xcb/xcb.h>

#include <QPoint>
#include <QSize>
#include <optional>
#include <string>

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

 private:
  xcb_atom_t Atom(const char* name);
  std::string Title(xcb_window_t window);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};
