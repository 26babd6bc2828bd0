#include "studio/BuildWorker.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <cstring>

#include "export/AtlasFiles.h"

namespace {

// A page as its PNG file holds it, in the QImage format the file decodes to
// or one that shows the same pixels.
QImage PageQImage(const TPageImage& page) {
  const bool rgba = page.Form == TPageImage::TForm::Rgba;
  QImage image(page.Width, page.Height,
               rgba                                   ? QImage::Format_RGBA8888
               : page.Form == TPageImage::TForm::Grey ? QImage::Format_Grayscale8
                                                      : QImage::Format_Indexed8);
  if (image.isNull()) return image;
  const std::size_t row = static_cast<std::size_t>(page.Width) * (rgba ? 4 : 1);
  for (int y = 0; y < page.Height; ++y) {
    std::memcpy(image.scanLine(y), page.Pixels + row * static_cast<std::size_t>(y), row);
  }
  if (image.format() == QImage::Format_Indexed8) {
    // The index is the alpha of the colour, or a field's value in the three
    // colour channels at alpha 255, as the PNG gives them.
    const int red = page.Color & 0xFF, green = page.Color >> 8 & 0xFF,
              blue = page.Color >> 16 & 0xFF;
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
      table[i] =
          page.Form == TPageImage::TForm::Field ? qRgba(i, i, i, 255) : qRgba(red, green, blue, i);
    }
    image.setColorTable(table);
  }
  return image;
}

}  // namespace

// What a build says, kept for the studio; asks the worker whether a newer
// request has come. A packed atlas's pages come from the build itself, so
// that they need not be decoded back from the files.
class TBuildWorker::TEvents final : public TBuildEvents {
 public:
  explicit TEvents(TBuildWorker& worker) : worker_(worker) {}
  void Warning(const std::string& line) override { Warnings << QString::fromStdString(line); }
  void Report(const std::string& text) override { Text += QString::fromStdString(text); }
  void Pages(const std::vector<TPageImage>& pages) override {
    Given = true;
    for (const TPageImage& page : pages) {
      if (Cancelled()) return;
      Images.push_back(PageQImage(page));
    }
  }
  bool Cancelled() override { return worker_.restart_ || worker_.abort_; }

  QStringList Warnings;
  QString Text;
  bool Given = false;  // Pages was called
  std::vector<QImage> Images;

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
  // The set goes to the worker's folder, replacing the last one; the view
  // needs the report and never refuses what the user's settings would (an
  // existing file, a strict check).
  // Its files keep the names of the atlas's own, which the page tabs show.
  QString name = QFileInfo(QString::fromStdString(settings.Output)).fileName();
  if (name.isEmpty() || name == "." || name == "..") name = "atlas";
  pending_.Output = folder_.filePath(name).toStdString();
  pending_.Force = true;
  pending_.Report = true;
  pending_.Strict = false;
  pending_.Depfile.clear();
  const quint64 number = ++requested_;
  if (!isRunning()) {
    start(QThread::LowPriority);
  } else {
    restart_ = true;
    condition_.wakeOne();
  }
  return number;
}

quint64 TBuildWorker::Requested() {
  QMutexLocker hold(&mutex_);
  return requested_;
}

TAtlasSettings TBuildWorker::Latest() {
  QMutexLocker hold(&mutex_);
  return pending_;
}

void TBuildWorker::Discard(std::shared_ptr<const TStudioBuild> build) {
  if (build == nullptr) return;
  QMutexLocker hold(&mutex_);
  if (!isRunning()) return;  // let go here, as `build` ends
  discarded_.push_back(std::move(build));
  condition_.wakeOne();
}

void TBuildWorker::Release(QMutexLocker<QMutex>& hold) {
  while (!discarded_.empty()) {
    std::vector<std::shared_ptr<const TStudioBuild>> gone = std::move(discarded_);
    discarded_.clear();
    hold.unlock();
    gone.clear();
    hold.relock();
  }
}

void TBuildWorker::run() {
  for (;;) {
    TAtlasSettings settings;
    quint64 number = 0;
    {
      QMutexLocker hold(&mutex_);
      Release(hold);
      settings = pending_;
      number = requested_;
      restart_ = false;
    }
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
      build->Setting = result.Setting;
      build->Report = events.Text;
      build->Warnings = events.Warnings;
      if (result.Outcome == TBuildOutcome::Built) {
        build->Pages = std::move(events.Images);
        for (const std::string& output : result.Outputs) {
          const QString name = QString::fromStdString(output);
          build->Files.emplace_back(QFileInfo(name).fileName(), QFileInfo(name).size());
          if (IsPageFile(output, settings.Layout)) {
            if (!events.Given) build->Pages.emplace_back(name);
            build->PageNames << QFileInfo(name).fileName();
          } else if (output.ends_with(kPreviewSuffix)) {
            build->Preview = QImage(name);
          }
        }
        build->Contents = std::move(result.Contents);
      }
      emit Built(build);
    }
    QMutexLocker hold(&mutex_);
    // Waits for a newer request, letting go of what the window discards
    // meanwhile.
    for (Release(hold); !restart_ && !abort_; Release(hold)) condition_.wait(&mutex_);
    if (abort_) return;
  }
}
