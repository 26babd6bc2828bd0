#pragma once
// The values of an option that may be given several times, one a line:
// Enter begins the next value, and Tab moves on to the next control as it
// does from a one-line field. The box is as tall as its lines, from
// kFewestRows up to kMostRows, and scrolls beyond that; a long value
// scrolls sideways with the cursor, as in a one-line field, rather than
// wrap onto a line of its own that would read as a second value.

#include <QPlainTextEdit>
#include <QStringList>

class TValueLines : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kFewestRows = 2;
  static constexpr int kMostRows = 6;

  explicit TValueLines(QWidget* parent = nullptr);

  // The lines as typed, each a value; empty lines are none.
  QStringList Lines() const;
  void SetLines(const QStringList& lines);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  int RowsHigh(int rows) const;
  int WidthOf(int characters) const;
};
