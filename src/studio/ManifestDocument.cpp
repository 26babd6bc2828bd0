#include "studio/ManifestDocument.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QUndoGroup>
#include <QUndoStack>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "build/Pipeline.h"
#include "settings/OptionFiles.h"
#include "studio/ManifestEdit.h"

namespace {

bool IsManifest(const QString& path) {
  return path.endsWith(".toml", Qt::CaseInsensitive);
}

// Gives each new atlas of `atlases` its files beside the manifest `path`:
// named as the manifest when it is its only atlas, else by the atlas's name.
void PlaceNewOutputs(const QString& path, std::vector<TStudioAtlas>& atlases) {
  const QDir folder = QFileInfo(path).absoluteDir();
  for (TStudioAtlas& atlas : atlases) {
    if (!atlas.Output.empty()) continue;
    std::string base = atlas.Name.empty() || atlases.size() == 1
                           ? QFileInfo(path).completeBaseName().toStdString()
                           : atlas.Name;
    // A name is no path: its files stay in the manifest's folder.
    std::replace(base.begin(), base.end(), '/', '-');
    for (int n = 1; atlas.Output.empty(); ++n) {
      const std::string output = AbsolutePath(
          folder.filePath(QString::fromStdString(base + (n > 1 ? "-" + std::to_string(n) : "")))
              .toStdString());
      if (std::none_of(atlases.begin(), atlases.end(),
                       [&](const TStudioAtlas& a) { return a.Output == output; })) {
        atlas.Output = output;
      }
    }
  }
}

// Writes `text` whole beside `path` and renames it over it, so that a failed
// write leaves what was saved before; "" when written, else the system's
// reason. Unbuffered, because a buffered write that fails only as the file
// is committed is not reported by the commit; a short write is followed by
// another, so that the system says why it stopped; the bytes are on the
// device before the file takes the name, since a full device may refuse
// them only then.
QString WriteWhole(const QString& path, const std::string& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  const qint64 size = static_cast<qint64>(text.size());
  for (qint64 done = 0; done < size;) {
    const qint64 written = file.write(text.data() + done, size - done);
    if (written <= 0) return file.errorString();
    done += written;
  }
  if (::fsync(file.handle()) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace

// One change of an atlas's settings: the values before and after it.
// Changes of the same single option in a row are one.
class TManifestDocument::TChange final : public QUndoCommand {
 public:
  TChange(TManifestDocument& document, quint64 atlas, TAtlasValues before, TAtlasValues after)
      : document_(document), atlas_(atlas), before_(std::move(before)), after_(std::move(after)) {
    setText("change of " + QString::fromStdString(Changed()));
  }
  void undo() override { Set(before_); }
  void redo() override {
    if (first_) {
      first_ = false;  // the atlas holds it already
      return;
    }
    Set(after_);
  }
  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const TChange*>(other);
    const std::string option = Changed();
    if (option.empty() || option != next->Changed() || next->before_ != after_) return false;
    after_ = next->after_;
    return true;
  }

 private:
  void Set(const TAtlasValues& values) {
    const int index = document_.IndexOf(atlas_);
    if (index < 0) return;
    document_.atlases_[index].Atlas.Values = values;
    emit document_.ValuesChanged(index);
  }
  // The one option the change is of; "" when it is of several.
  std::string Changed() const {
    std::string option;
    for (const auto* side : {&before_, &after_}) {
      const auto* other = side == &before_ ? &after_ : &before_;
      for (const auto& [name, value] : *side) {
        const auto found = other->find(name);
        if (found != other->end() && found->second == value) continue;
        if (!option.empty() && option != name) return "";
        option = name;
      }
    }
    return option;
  }

  TManifestDocument& document_;
  quint64 atlas_;
  TAtlasValues before_, after_;
  bool first_ = true;
};

TManifestDocument::TManifestDocument(QObject* parent)
    : QObject(parent), histories_(new QUndoGroup(this)) {
  Replace({TStudioAtlas{}});
}

TManifestDocument::~TManifestDocument() {
  for (TEntry& entry : atlases_) entry.History->disconnect(this);
}

std::vector<TStudioAtlas> TManifestDocument::Atlases() const {
  std::vector<TStudioAtlas> atlases;
  for (const TEntry& entry : atlases_) atlases.push_back(entry.Atlas);
  return atlases;
}

int TManifestDocument::IndexOf(quint64 key) const {
  for (std::size_t i = 0; i < atlases_.size(); ++i) {
    if (atlases_[i].Key == key) return static_cast<int>(i);
  }
  return -1;
}

TManifestDocument::TEntry TManifestDocument::NewEntry(TStudioAtlas atlas) {
  TEntry entry;
  entry.Atlas = std::move(atlas);
  entry.Key = ++keys_;
  entry.History = new QUndoStack(histories_);
  histories_->addStack(entry.History);
  // Undone back to what was saved, the atlas is no longer marked.
  connect(entry.History, &QUndoStack::cleanChanged, this, &TManifestDocument::MarksChanged);
  return entry;
}

void TManifestDocument::DropHistory(QUndoStack* history) {
  history->disconnect(this);
  delete history;
}

void TManifestDocument::Replace(std::vector<TStudioAtlas> atlases) {
  for (TEntry& old : atlases_) DropHistory(old.History);
  atlases_.clear();
  for (TStudioAtlas& atlas : atlases) atlases_.push_back(NewEntry(std::move(atlas)));
  removed_ = false;
  current_ = 0;
  histories_->setActiveStack(atlases_.front().History);
}

void TManifestDocument::SetCurrent(int index) {
  if (index < 0 || index >= Count()) return;
  current_ = index;
  histories_->setActiveStack(atlases_[index].History);
}

void TManifestDocument::SetValues(TAtlasValues values, bool record) {
  TEntry& shown = atlases_[current_];
  if (record && values != shown.Atlas.Values) {
    shown.History->push(new TChange(*this, shown.Key, shown.Atlas.Values, values));
  }
  shown.Atlas.Values = std::move(values);
}

bool TManifestDocument::Modified(int index) const {
  const TEntry& entry = atlases_[index];
  return entry.Unsaved || !entry.History->isClean();
}

bool TManifestDocument::Modified() const {
  for (int i = 0; i < Count(); ++i) {
    if (Modified(i)) return true;
  }
  return removed_;
}

namespace {

// A manifest or options file as read, or why it could not be.
struct TReadDocument {
  std::vector<TStudioAtlas> Atlases;
  std::string Text;
  QString Error;
};

TReadDocument ReadDocument(const QString& path) {
  TReadDocument read;
  try {
    if (IsManifest(path)) {
      read.Atlases = ReadStudioManifest(path.toStdString(), read.Text);
    } else {
      std::vector<std::string> files;
      read.Atlases.emplace_back();
      read.Atlases.back().Values =
          ValuesFromWords(ExpandOptionFiles({"@" + path.toStdString()}, files));
    }
  } catch (const ESettingsError& e) {
    read.Error = QString::fromStdString(e.Message);
  } catch (const std::exception& e) {
    read.Error = path + ": " + e.what() + "; give a manifest or a file of options";
  }
  return read;
}

// Reads `path` in a thread of its own while the calling thread's event loop
// turns (its timers and paints, not the user's input), so that a large
// manifest does not stop the window.
TReadDocument ReadDocumentAside(const QString& path) {
  if (QCoreApplication::instance() == nullptr) return ReadDocument(path);
  TReadDocument read;
  QEventLoop loop;
  const std::unique_ptr<QThread> reader(QThread::create([&] { read = ReadDocument(path); }));
  // Queued to this thread, so the quit comes once the loop runs.
  QObject::connect(reader.get(), &QThread::finished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  reader->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  reader->wait();
  return read;
}

}  // namespace

bool TManifestDocument::Open(const QString& path, QString& error) {
  TReadDocument read = ReadDocumentAside(path);
  if (!read.Error.isEmpty()) {
    error = read.Error;
    return false;
  }
  text_ = std::move(read.Text);
  Replace(std::move(read.Atlases));
  path_ = path;
  return true;
}

void TManifestDocument::New() {
  path_.clear();
  text_.clear();
  Replace({TStudioAtlas{}});
}

bool TManifestDocument::Save(const QString& path, QString& error) {
  std::vector<TStudioAtlas> atlases = Atlases();
  const bool manifest = IsManifest(path);
  std::string text;
  try {
    if (manifest) {
      PlaceNewOutputs(path, atlases);
      text = SavedManifest(text_, path.toStdString(), atlases);
    } else if (atlases.size() > 1) {
      error = path + ": an options file holds one atlas, and the manifest has " +
              QString::number(atlases.size()) + "; save them as a manifest (NAME.toml)";
      return false;
    } else {
      text = OptionFileText(atlases.front().Values);
    }
  } catch (const ESettingsError& e) {
    error = QString::fromStdString(e.Message);
    return false;
  } catch (const std::exception& e) {
    error = path + ": " + e.what() + "; nothing was saved";
    return false;
  }
  if (const QString why = WriteWhole(path, text); !why.isEmpty()) {
    error = path + ": cannot be written (" + why + "); choose another file";
    return false;
  }
  text_ = manifest ? text : std::string();
  for (std::size_t i = 0; i < atlases_.size(); ++i) {
    atlases_[i].Atlas.Output = atlases[i].Output;
    atlases_[i].Atlas.Index = manifest ? static_cast<int>(i) : -1;
    atlases_[i].Unsaved = false;
    atlases_[i].History->setClean();
  }
  removed_ = false;
  path_ = path;
  return true;
}

void TManifestDocument::Add() {
  TStudioAtlas atlas;
  atlas.Values = atlases_[current_].Atlas.Values;
  for (int n = Count() + 1;; ++n) {
    const std::string name = "atlas" + std::to_string(n);
    if (std::none_of(atlases_.begin(), atlases_.end(),
                     [&](const TEntry& e) { return e.Atlas.Name == name; })) {
      atlas.Name = name;
      break;
    }
  }
  atlases_.push_back(NewEntry(std::move(atlas)));
  atlases_.back().Unsaved = true;
  SetCurrent(Count() - 1);
}

bool TManifestDocument::Remove(int index) {
  if (Count() < 2 || index < 0 || index >= Count()) return false;
  DropHistory(atlases_[index].History);
  atlases_.erase(atlases_.begin() + index);
  removed_ = true;
  SetCurrent(std::min(index, Count() - 1));
  return true;
}

void TManifestDocument::Rename(int index, const QString& name) {
  if (index < 0 || index >= Count()) return;
  const std::string given = name.trimmed().toStdString();
  if (given == atlases_[index].Atlas.Name) return;
  atlases_[index].Atlas.Name = given;
  atlases_[index].Unsaved = true;
}

bool TManifestDocument::Export(const QString& output, QString& error) const {
  QString first;  // the first value that will not do, as the panel shows it
  const std::optional<TAtlasSettings> read = ReadAtlasValues(
      atlases_[current_].Atlas.Values, [&first](const TOptionRow*, const ESettingsError& e) {
        if (first.isEmpty()) first = QString::fromStdString(e.Message);
      });
  if (!read) {
    error = first;
    return false;
  }
  TAtlasSettings settings = *read;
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
