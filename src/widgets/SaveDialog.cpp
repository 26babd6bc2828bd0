#include "widgets/SaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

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

namespace {

// Gives every column of the dialog's file list the width of its heading and
// widest entry, and widens the dialog (within its screen) until they all
// show: at Qt's own size the type and date columns are cut. Runs again for
// each folder the dialog reads; it never narrows the dialog.
void FitColumns(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>("treeView");
  if (list == nullptr) return;
  QHeaderView* header = list->header();
  header->resizeSections(QHeaderView::ResizeToContents);
  int needed = 0;
  for (int column = 0; column < header->count(); ++column) {
    if (!header->isSectionHidden(column)) needed += header->sectionSize(column);
  }
  const int missing = needed - list->viewport()->width();
  if (missing <= 0) return;
  int width = dialog.width() + missing;
  if (const QScreen* screen = dialog.screen()) {
    const QRect area = screen->availableGeometry();
    const int frame = dialog.frameGeometry().width() - dialog.width();
    width = std::min(width, area.width() - frame);
  }
  if (width > dialog.width()) dialog.resize(width, dialog.height());
}

}  // namespace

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
  if (auto* model = dialog.findChild<QFileSystemModel*>()) {
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                     [&dialog] { FitColumns(dialog); });
  }
  QTimer::singleShot(0, &dialog, [&dialog] { FitColumns(dialog); });
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  const std::string path = FromQString(chosen.first());
  if (path.size() > kMaxPath - 1) return false;
  FileName = path;
  folder_ = QFileInfo(chosen.first()).absolutePath();
  return true;
}
