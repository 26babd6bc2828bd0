#include "studio/BuildWorker.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace {

bool IsPage(const QString& name, TAtlasLayout layout) {
  if (name.endsWith("_preview.png")) return false;
  return layout == TAtlasLayout::Packed ? name.endsWith(".png") : name.endsWith(".bmp");
}

}  // namespace

// What a build says, kept for the studio; asks the worker whether a newer
// request has come.
class TBuildWorker::TEvents final : public TBuildEvents {
 public:
  explicit TEvents(TBuildWorker& worker) : worker_(worker) {}
  void Warning(const std::string& line) override { Warnings << QString::fromStdString(line); }
  void Report(const std::string& text) override { Text += QString::fromStdString(text); }
  bool Cancelled() override { return worker_.restart_ || worker_.abort_; }

  QStringList Warnings;
  QString Text;

 private:
  TBuildWorker& worker_;
};

TBuildWorker::TBuildWorker(QObject* parent) : QThread(parent) {
  qRegisterMetaType<std::shared_ptr<const TStudioBuild>>();
}

TBuildWorker::~TBuildWorker() {
  {
    QMutexLocker hold(&mutex_);
    abort_ = true;
    condition_.wakeOne();
  }
  wait();
}

quint64 TBuildWorker::Request(const TAtlasSettings& settings) {
  QMutexLocker hold(&mutex_);
  pending_ = settings;
  const quint64 number = ++requested_;
  if (!isRunning()) {
    start(QThread::LowPriority);
  } else {
    restart_ = true;
    condition_.wakeOne();
  }
  return number;
}

void TBuildWorker::run() {
  for (;;) {
    TAtlasSettings settings;
    quint64 number = 0;
    {
      QMutexLocker hold(&mutex_);
      settings = pending_;
      number = requested_;
      restart_ = false;
    }
    // The set goes to the worker's folder, replacing the last one; the
    // view needs the report and never refuses what the user's settings
    // would (an existing file, a strict check).
    settings.Output = folder_.filePath("atlas").toStdString();
    settings.Force = true;
    settings.Report = true;
    settings.Strict = false;
    settings.Depfile.clear();
    ++begun_;
    TEvents events(*this);
    TBuildResult result = BuildAtlas(settings, events);
    if (abort_) return;
    if (result.Outcome == TBuildOutcome::Cancelled) {
      ++overtaken_;
    } else if (!restart_) {
      auto build = std::make_shared<TStudioBuild>();
      build->Request = number;
      build->Outcome = result.Outcome;
      build->Message = QString::fromStdString(result.Message);
      build->Report = events.Text;
      build->Warnings = events.Warnings;
      if (result.Outcome == TBuildOutcome::Built) {
        for (const std::string& output : result.Outputs) {
          const QString name = QString::fromStdString(output);
          build->Files.emplace_back(QFileInfo(name).fileName(), QFileInfo(name).size());
          if (IsPage(name, settings.Layout)) {
            build->Pages.emplace_back(name);
            build->PageNames << QFileInfo(name).fileName();
          } else if (name.endsWith("_preview.png")) {
            build->Preview = QImage(name);
          }
        }
        build->Contents = std::move(result.Contents);
      }
      emit Built(build);
    }
    QMutexLocker hold(&mutex_);
    if (abort_) return;
    if (!restart_) condition_.wait(&mutex_);
    if (abort_) return;
  }
}
