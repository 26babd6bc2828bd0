#include "studio/StudioWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "studio/ManifestFile.h"
#include "studio/PagesView.h"

namespace {

constexpr const char* kDefaultSample = "The quick brown fox jumps over the lazy dog";

bool IsManifest(const QString& path) {
  return path.endsWith(".toml", Qt::CaseInsensitive);
}

QString SizeText(qint64 bytes) {
  return bytes < 10 * 1024 ? QString::number(bytes) + " bytes"
                           : QString::number(bytes / 1024) + " KB";
}

}  // namespace

TStudioWindow::TStudioWindow(QWidget* parent) : QMainWindow(parent) {
  panel_ = new TSettingsPanel;
  auto* panelScroll = new QScrollArea;
  panelScroll->setWidget(panel_);
  panelScroll->setWidgetResizable(true);
  panelScroll->setMinimumWidth(panel_->sizeHint().width() / 2);

  auto* pagesPane = new QWidget;
  auto* pagesLayout = new QVBoxLayout(pagesPane);
  pageTabs_ = new QTabBar;
  pageTabs_->setAccessibleName("pages");
  pages_ = new TPagesView;
  pagesLayout->addWidget(pageTabs_);
  pagesLayout->addWidget(pages_, 1);
  connect(pageTabs_, &QTabBar::currentChanged, this, &TStudioWindow::ShowPage);

  auto* previewPane = new QWidget;
  auto* previewLayout = new QVBoxLayout(previewPane);
  sample_ = new QLineEdit(kDefaultSample);
  sample_->setAccessibleName("sample text");
  preview_ = new QLabel;
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* previewScroll = new QScrollArea;
  previewScroll->setWidget(preview_);
  previewScroll->setWidgetResizable(true);
  previewLayout->addWidget(sample_);
  previewLayout->addWidget(previewScroll, 1);
  connect(sample_, &QLineEdit::textChanged, this, &TStudioWindow::Changed);

  report_ = new QPlainTextEdit;
  report_->setReadOnly(true);

  auto* views = new QTabWidget;
  views->addTab(pagesPane, "&Pages");
  views->addTab(previewPane, "Pre&view");
  views->addTab(report_, "&Report");

  auto* split = new QSplitter;
  split->addWidget(panelScroll);
  split->addWidget(views);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);

  state_ = new QLabel;
  statusBar()->addWidget(state_, 1);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Open settings...", QKeySequence::Open, this, &TStudioWindow::OpenChosen);
  file->addAction("&Save settings", QKeySequence::Save, this, [this] { SaveChosen(false); });
  file->addAction("Save settings &as...", QKeySequence::SaveAs, this, [this] { SaveChosen(true); });
  file->addAction("&Export atlas...", QKeySequence(Qt::CTRL | Qt::Key_E), this,
                  &TStudioWindow::ExportChosen);
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);

  connect(panel_, &TSettingsPanel::Changed, this, [this] {
    if (!opening_) setWindowModified(true);
    Changed();
  });
  connect(&worker_, &TBuildWorker::Built, this, &TStudioWindow::Show);
  UpdateTitle();
  Changed();
}

void TStudioWindow::UpdateTitle() {
  const QString name = path_.isEmpty() ? QString("Untitled") : QFileInfo(path_).fileName();
  setWindowTitle(name + "[*] \u2014 Glyphloom Studio");
}

void TStudioWindow::Changed() {
  settings_ = panel_->Read();
  if (!settings_) {
    state_->setText(panel_->Problem());
    return;
  }
  TAtlasSettings settings = *settings_;
  if (settings.Layout == TAtlasLayout::Packed && !settings.Preview && !sample_->text().isEmpty()) {
    settings.Preview = sample_->text().toStdString();
  }
  state_->setText("Building...");
  worker_.Request(settings);
}

void TStudioWindow::Show(std::shared_ptr<const TStudioBuild> build) {
  if (build->Outcome != TBuildOutcome::Built) {
    // The views keep the last atlas that could be built.
    state_->setText(build->Message);
    emit Shows(build->Request);
    return;
  }
  shown_ = std::move(build);
  const int page = pageTabs_->currentIndex();
  while (pageTabs_->count() > 0) pageTabs_->removeTab(0);
  for (const QString& name : shown_->PageNames) pageTabs_->addTab(name);
  pageTabs_->setCurrentIndex(std::clamp(page, 0, std::max(0, pageTabs_->count() - 1)));
  ShowPage(pageTabs_->currentIndex());
  preview_->setPixmap(QPixmap::fromImage(shown_->Preview));

  QString report;
  for (const QString& warning : shown_->Warnings) report += "warning: " + warning + "\n";
  report += shown_->Report;
  if (!report.endsWith('\n')) report += '\n';
  report += "\nfiles:\n";
  for (const auto& [name, size] : shown_->Files)
    report += "  " + name + ": " + SizeText(size) + "\n";
  report_->setPlainText(report);
  state_->setText(QString("Built: %1 page(s)").arg(shown_->Pages.size()));
  emit Shows(shown_->Request);
}

void TStudioWindow::ShowPage(int index) {
  if (!shown_ || index < 0 || index >= static_cast<int>(shown_->Pages.size())) {
    pages_->SetImage({});
    return;
  }
  pages_->SetImage(shown_->Pages[static_cast<std::size_t>(index)]);
}

bool TStudioWindow::Open(const QString& path, QString& error) {
  try {
    TSettingsPanel::TValues values;
    if (IsManifest(path)) {
      std::string output;
      values = ValuesFromManifest(path.toStdString(), output);
      output_ = QString::fromStdString(output);
    } else {
      std::vector<std::string> read;
      values = ValuesFromWords(ExpandOptionFiles({"@" + path.toStdString()}, read));
    }
    opening_ = true;
    panel_->SetValues(values);
    opening_ = false;
  } catch (const EUsageError& e) {
    error = QString::fromStdString(e.Message);
    return false;
  } catch (const std::exception& e) {
    error = path + ": " + e.what() + "; give a manifest or a file of options";
    return false;
  }
  path_ = path;
  setWindowModified(false);
  UpdateTitle();
  return true;
}

bool TStudioWindow::Save(const QString& path, QString& error) {
  QFile file(path);
  std::string text;
  if (IsManifest(path)) {
    // The atlas's files beside the manifest, named as it is, unless it was
    // opened with an output of its own.
    if (output_.isEmpty()) output_ = QFileInfo(path).completeBaseName();
    const QString output = QFileInfo(output_).isAbsolute()
                               ? QFileInfo(path).absoluteDir().relativeFilePath(output_)
                               : output_;
    text = ManifestText(panel_->Values(), output.toStdString());
  } else {
    text = OptionFileText(panel_->Values());
  }
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.flush()) {
    error = path + ": cannot be written (" + file.errorString() + "); choose another file";
    return false;
  }
  file.close();
  path_ = path;
  setWindowModified(false);
  UpdateTitle();
  return true;
}

bool TStudioWindow::Export(const QString& output, QString& error) {
  if (!settings_) {
    error = panel_->Problem();
    return false;
  }
  TAtlasSettings settings = *settings_;
  settings.Output = output.toStdString();
  settings.Force = true;
  TBuildEvents quiet;
  const TBuildResult result = BuildAtlas(settings, quiet);
  if (result.Outcome != TBuildOutcome::Built) {
    error = QString::fromStdString(result.Message);
    return false;
  }
  return true;
}

void TStudioWindow::OpenChosen() {
  if (isWindowModified() &&
      QMessageBox::question(
          this, "Glyphloom Studio",
          "The settings have unsaved changes. Open another file and lose them?") !=
          QMessageBox::Yes) {
    return;
  }
  const QString path = QFileDialog::getOpenFileName(this, "Open settings");
  if (path.isEmpty()) return;
  QString error;
  if (!Open(path, error)) QMessageBox::warning(this, "Glyphloom Studio", error);
}

bool TStudioWindow::SaveChosen(bool ask) {
  QString path = path_;
  if (ask || path.isEmpty()) path = QFileDialog::getSaveFileName(this, "Save settings");
  if (path.isEmpty()) return false;
  QString error;
  if (Save(path, error)) return true;
  QMessageBox::warning(this, "Glyphloom Studio", error);
  return false;
}

void TStudioWindow::ExportChosen() {
  const QString output = QFileDialog::getSaveFileName(this, "Export atlas");
  if (output.isEmpty()) return;
  QString error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool done = Export(output, error);
  QApplication::restoreOverrideCursor();
  if (!done) QMessageBox::warning(this, "Glyphloom Studio", error);
}

void TStudioWindow::closeEvent(QCloseEvent* event) {
  if (!isWindowModified()) return event->accept();
  const auto answer = QMessageBox::question(
      this, "Glyphloom Studio", "The settings have unsaved changes. Save them before closing?",
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveChosen(false))) {
    event->ignore();
    return;
  }
  event->accept();
}
