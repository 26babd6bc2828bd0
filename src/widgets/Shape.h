#pragma once
// A rectangle with a one-pixel black outline, filled with Brush.Color. Reports
// a press of any mouse button through OnMouseDown.

#include <QWidget>
#include <functional>

#include "platform/Color.h"

class TShape : public QWidget {
 public:
  explicit TShape(QWidget* parent = nullptr);

  TColor BrushColor() const { return brushColor_; }
  // Repaints the swatch in the new colour.
  void SetBrushColor(TColor color);

  std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                     int y)>
      OnMouseDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TColor brushColor_ = clWhite;
};
