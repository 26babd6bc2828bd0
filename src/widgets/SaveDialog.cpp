#include "widgets/SaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "widgets/Qt.h"

std::string QtNameFilters(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    // A description that is its own pattern is shown once, as given.
    filters << (parts[i] == parts[i + 1] ? patterns : parts[i] + " (" + patterns + ")");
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
  if (folder_.isEmpty()) folder_ = QDir::currentPath();
  dialog.setDirectory(folder_);
  dialog.selectFile(ToQString(WholeCharacters(FileName, kMaxPath - 1)));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  const std::string path = FromQString(chosen.first());
  if (path.size() > kMaxPath - 1) return false;
  FileName = path;
  folder_ = QFileInfo(chosen.first()).absolutePath();
  return true;
}
