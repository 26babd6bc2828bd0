#pragma once
// One page of the atlas, drawn to fit the view or 1:1 to 16:1 without
// smoothing; the wheel and the keys + - 0 (fit) 1 (1:1) zoom, a drag or the
// arrow keys pan. Hovering or clicking a glyph's box points at it; the
// selected glyph's box is marked, and every box outlined on request.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <vector>

#include "export/BMFont.h"

class TPagesView : public QWidget {
  Q_OBJECT

 public:
  explicit TPagesView(QWidget* parent = nullptr);

  void SetImage(const QImage& image);
  // 0: fit the view; otherwise screen pixels for each page pixel.
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);
  // One step larger (from fit: the next whole scale above it) or smaller
  // (from 1:1: fit), as the keys + and - do.
  void ZoomIn();
  void ZoomOut();
  QSize sizeHint() const override { return {512, 512}; }
  // The glyphs on the page shown.
  void SetGlyphs(std::vector<TBMChar> glyphs);
  void SetOutlines(bool shown);
  // The glyph marked as selected; 0: none.
  void Select(std::uint32_t id);
  // Where the centre of page pixel (x, y) is drawn in the view.
  QPointF ViewPoint(double x, double y) const;

 signals:
  // The glyph under the pointer (hovered, or clicked: `clicked`).
  void Pointed(std::uint32_t id, bool clicked);

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  double Scale() const;
  QPointF Origin() const;
  // The glyph whose box holds view point `at`; nullptr: none.
  const TBMChar* GlyphAt(QPointF at) const;

  QImage image_;
  int zoom_ = 0;
  QPoint offset_;
  QPoint dragFrom_;
  std::vector<TBMChar> glyphs_;
  bool outlines_ = false;
  std::uint32_t selected_ = 0;
};
