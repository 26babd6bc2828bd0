#include "widgets/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "widgets/Qt.h"

int MessageBoxYesNo(QWidget* owner, const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::NoButton,
                  owner);
  box.setObjectName("questionBox");
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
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
