#include "widgets/SaveDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "widgets/Qt.h"

std::string QtNameFilters(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return FromQString(filters.join(";;"));
}

bool TSaveDialog::Execute(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setObjectName("saveDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  const QString filters = ToQString(QtNameFilters(Filter));
  if (!filters.isEmpty()) dialog.setNameFilters(filters.split(";;"));
  dialog.selectFile(ToQString(WholeCharacters(FileName, kMaxPath - 1)));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  const std::string path = FromQString(chosen.first());
  if (path.size() > kMaxPath - 1) return false;
  FileName = path;
  return true;
}
