#include "studio/ValueLines.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

TValueLines::TValueLines(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGeometry(); });
}

void TValueLines::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  // The height is in lines of the font: a style or a font given once the
  // box is made changes it.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
  }
}

QStringList TValueLines::Lines() const {
  QStringList lines;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // A block's raw text: Shift+Enter breaks it with a line separator, which
    // begins a value too; other characters (a no-break space) stay as typed.
    for (const QString& line : block.text().split(QChar::LineSeparator)) {
      if (!line.isEmpty()) lines << line;
    }
  }
  return lines;
}

void TValueLines::SetLines(const QStringList& lines) {
  setPlainText(lines.join('\n'));
}

int TValueLines::RowsHigh(int rows) const {
  // A line as the box lays it out, its leading included; the document's
  // margin above the first and below the last; and the pixel that the
  // scroll range keeps spare below them.
  const int line = static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
  const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
  const QMargins around = contentsMargins() + viewportMargins();
  return rows * line + 2 * margin + 1 + around.top() + around.bottom();
}

// As wide as a one-line field: a box of lines is no reason for the panel,
// and the window with it, to be wider than before.
int TValueLines::WidthOf(int characters) const {
  const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
  const QMargins around = contentsMargins() + viewportMargins();
  return characters * fontMetrics().horizontalAdvance(QLatin1Char('x')) + 2 * margin +
         around.left() + around.right();
}

QSize TValueLines::sizeHint() const {
  const int rows = std::clamp(blockCount(), kFewestRows, kMostRows);
  return {WidthOf(17), RowsHigh(rows)};
}

QSize TValueLines::minimumSizeHint() const {
  return {WidthOf(1), RowsHigh(kFewestRows)};
}
