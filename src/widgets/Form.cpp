#include "widgets/Form.h"

#include <QEvent>

#include "platform/RunTime.h"

TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadDecimalSeparator();
  QWidget::changeEvent(event);
}
