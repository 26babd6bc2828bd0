#pragma once
// Shows a bitmap at its natural size with its top-left corner at the
// control's top-left corner: one bitmap pixel per device pixel, also on
// high-DPI screens; no stretching or centring. Where the bitmap is smaller
// than the control, the button-face colour shows. Any change of the bitmap
// schedules a repaint: of the bitmap's own area while its size stays, of the
// whole control when it changes; a paint draws only the rectangle it was
// asked for.

#include <QWidget>

#include "platform/Bitmap.h"

struct TPicture {
  TBitmap Bitmap;
};

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture Picture;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize scheduledSize_;  // the bitmap's size at the last repaint scheduled
};
