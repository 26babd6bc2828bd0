#pragma once
// The studio's builds, one at a time in a thread of their own: a newer
// request ends the build that runs (at its next stage or progress step) and
// starts over with the newer settings; only a build that was not overtaken
// is handed back. Each build writes its set into a folder of the worker's,
// from which the pages, the preview and the report are read.

#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "build/Pipeline.h"
#include "settings/AtlasSettings.h"

// One finished build as the studio shows it.
struct TStudioBuild {
  quint64 Request = 0;  // the request it answers, counted from 1
  TBuildOutcome Outcome = TBuildOutcome::Built;
  QString Message;                    // why not built, one line
  std::optional<TSettingId> Setting;  // the setting it is of, when it is of one
  QString Report;                     // the build's report lines
  QStringList Warnings;
  std::vector<QImage> Pages;
  QStringList PageNames;
  QImage Preview;                                 // null without a preview text
  std::vector<std::pair<QString, qint64>> Files;  // each file of the set and its size
  // The atlas's chars, kerning pairs and each char's face, as the build
  // made them, whatever form its descriptor is written in.
  TAtlasContents Contents;
};

class TBuildWorker : public QThread {
  Q_OBJECT

 public:
  explicit TBuildWorker(QObject* parent = nullptr);
  ~TBuildWorker() override;

  // Builds `settings`, ending the build that runs; gives the request's number.
  quint64 Request(const TAtlasSettings& settings);
  // The newest request's number, and its settings as the worker builds them
  // (into its own folder, replacing the last set, with the report).
  quint64 Requested();
  TAtlasSettings Latest();
  // Lets go of a build no longer shown in the worker's thread: freeing the
  // pages of a large atlas, megabytes each, takes milliseconds that the
  // window's thread has not to spare.
  void Discard(std::shared_ptr<const TStudioBuild> build);
  // Builds begun, and builds ended part way by a newer request, so far.
  int Begun() const { return begun_; }
  int Overtaken() const { return overtaken_; }

 signals:
  // A build whose request is the newest, finished (built or not).
  void Built(std::shared_ptr<const TStudioBuild> build);

 protected:
  void run() override;

 private:
  class TEvents;
  // Lets go of the discarded builds; called and returns with mutex_ held.
  void Release(QMutexLocker<QMutex>& hold);

  QMutex mutex_;
  QWaitCondition condition_;
  TAtlasSettings pending_;
  quint64 requested_ = 0;
  std::vector<std::shared_ptr<const TStudioBuild>> discarded_;
  std::atomic<bool> restart_{false};
  std::atomic<bool> abort_{false};
  std::atomic<int> begun_{0};
  std::atomic<int> overtaken_{0};
  QTemporaryDir folder_;
};
