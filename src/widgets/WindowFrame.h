#pragma once
// The frame a window manager will put around a top-level window, asked for
// before the window is first shown, so that the window can be placed with
// its whole frame on the screen before it is mapped (moving it once the
// manager has mapped it races the manager's own placement).

#include <QMargins>
#include <optional>

class QWidget;

// The frame's width on each side in the window's own (logical) pixels, as
// the window manager answers a request for the frame extents
// (_NET_REQUEST_FRAME_EXTENTS); nothing where there is no X11 display, no
// window manager, or no answer within a fraction of a second. Creates the
// window's native window.
std::optional<QMargins> RequestFrameMargins(QWidget* window);
