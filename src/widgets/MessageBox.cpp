#include "widgets/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "widgets/Application.h"
#include "widgets/Form.h"
#include "widgets/Qt.h"

TMessageBox::TMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner)
    : QMessageBox(icon, caption, text, QMessageBox::NoButton, owner) {
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
  // Qt's label wraps only at word boundaries and cuts a longer word: the text
  // is shown in a text view of its own in the label's place.
  auto* label = findChild<QLabel*>("qt_msgbox_label");
  text_ = new QTextEdit(this);
  text_->setObjectName("messageText");
  text_->setReadOnly(true);
  text_->setFocusPolicy(Qt::NoFocus);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->viewport()->setAutoFillBackground(false);
  text_->document()->setDocumentMargin(0);
  text_->setPlainText(text);
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (label != nullptr && grid != nullptr) {
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->addWidget(text_, row, column, rows, columns, label->alignment());
    label->hide();
  }
}

void TMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  Fit();
}

bool TMessageBox::event(QEvent* event) {
  const bool done = QMessageBox::event(event);
  // Qt sizes the box again for its own label whenever its layout or its
  // looks change.
  switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
      if (isVisible()) Fit();
      break;
    default:
      break;
  }
  return done;
}

void TMessageBox::Fit() {
  QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QScreen* screen = owner != nullptr ? owner->screen() : this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The window frame, known once the box has been shown on a real desktop.
  const QSize frame = frameGeometry().size() - size();

  // What the box needs besides the text: icon, margins, buttons.
  QTextDocument* document = text_->document();
  const QFontMetrics metrics = text_->fontMetrics();
  int natural = 1;
  for (const QString& line : text().split('\n')) {
    natural = std::max(natural, metrics.horizontalAdvance(line) + 2);
  }
  text_->setFixedSize(1, 1);
  layout()->activate();
  const QSize chrome = layout()->totalMinimumSize() - QSize(1, 1);
  // The caption and the title bar's buttons.
  const int captionWidth =
      fontMetrics().horizontalAdvance(windowTitle()) + 6 * fontMetrics().height();

  const int widest = std::max(1, area.width() - frame.width());
  const int width = std::min(widest, std::max({chrome.width() + natural, captionWidth, 200}));
  const int textWidth = std::max(1, width - chrome.width());
  document->setTextWidth(textWidth);
  const int textHeight = qCeil(document->size().height()) + 1;
  const int tallest = std::max(1, area.height() - frame.height());
  const int height = std::min(tallest, chrome.height() + textHeight);
  // Taller than the screen: the rest of the text scrolls.
  text_->setVerticalScrollBarPolicy(height < chrome.height() + textHeight ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
  text_->setFixedSize(textWidth, std::max(1, height - chrome.height()));
  setFixedSize(width, height);

  const QRect over = owner != nullptr ? owner->frameGeometry() : area;
  const QSize outer = QSize(width, height) + frame;
  QPoint at = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  move(at);
  // The sizes above are final; what they asked of the layout is done.
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

QWidget* MessageOwner() {
  TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (main != nullptr && main->isVisible()) return main;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && dynamic_cast<TForm*>(w) != nullptr) return w;
  }
  return main;  // before the main window is first shown
}

int MessageBoxYesNo(QWidget* owner, const std::string& text, const std::string& caption) {
  TMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), owner);
  box.setObjectName("questionBox");
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  QPushButton* no = box.addButton(QMessageBox::No);
  yes->setText(QStringLiteral("Да"));
  no->setText(QStringLiteral("Нет"));
  yes->setObjectName("yesButton");
  no->setObjectName("noButton");
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? IDYES : IDNO;
}
