#pragma once
// One page of the atlas, drawn to fit the view or 1:1 to 16:1 without
// smoothing; the wheel and the keys + - 0 (fit) 1 (1:1) zoom, a drag or the
// arrow keys pan.

#include <QImage>
#include <QPoint>
#include <QWidget>

class TPagesView : public QWidget {
  Q_OBJECT

 public:
  explicit TPagesView(QWidget* parent = nullptr);

  void SetImage(const QImage& image);
  // 0: fit the view; otherwise screen pixels for each page pixel.
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);
  QSize sizeHint() const override { return {512, 512}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  double Scale() const;

  QImage image_;
  int zoom_ = 0;
  QPoint offset_;
  QPoint dragFrom_;
};
