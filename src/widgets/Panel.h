#pragma once
// A panel with a one-pixel raised outer and a one-pixel lowered inner bevel,
// filled with the button-face colour.

#include <QWidget>

class TPanel : public QWidget {
 public:
  explicit TPanel(QWidget* parent = nullptr);

  // Pixels taken by the two bevels on each side.
  static constexpr int kBorderWidth = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
