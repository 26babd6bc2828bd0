#include "widgets/ColorDialog.h"

#include <QColorDialog>

#include "widgets/Qt.h"

TColorDialog::TColorDialog() {
  CustomColors.fill(QColor(Qt::white));
}

bool TColorDialog::Execute(QWidget* owner) {
  // Qt keeps one set of custom colours for the whole process; this chooser's
  // own set is put in before and taken back only on OK.
  for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
    QColorDialog::setCustomColor(i, CustomColors[i]);
  }
  QColorDialog dialog(ToQColor(Color), owner);
  dialog.setObjectName("colorDialog");
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) {
    Color = FromQColor(dialog.selectedColor());
    for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
      CustomColors[i] = QColorDialog::customColor(i);
    }
  }
  for (int i = 0; i < static_cast<int>(CustomColors.size()); ++i) {
    QColorDialog::setCustomColor(i, CustomColors[i]);
  }
  return ok;
}
