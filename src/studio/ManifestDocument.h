#pragma once
// The manifest the studio edits, apart from the window that shows it: its
// atlases in order, the one shown, each atlas's history of changes, what
// differs from the file, and the file itself, opened, saved and exported.
// It holds no widget; the window shows a document and edits it through
// these calls, and the tests drive one alone.

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "studio/AtlasValues.h"
#include "studio/ManifestFile.h"

class QUndoGroup;
class QUndoStack;

class TManifestDocument : public QObject {
  Q_OBJECT

 public:
  // A new manifest of one atlas with no settings.
  explicit TManifestDocument(QObject* parent = nullptr);
  ~TManifestDocument() override;

  // The atlases, in the manifest's order, as edited so far.
  int Count() const { return static_cast<int>(atlases_.size()); }
  const TStudioAtlas& Atlas(int index) const { return atlases_[index].Atlas; }
  std::vector<TStudioAtlas> Atlases() const;
  // A number that names an atlas for as long as the document holds it,
  // wherever it moves in the list; never given to another.
  quint64 KeyOf(int index) const { return atlases_[index].Key; }

  // The atlas shown, whose history undo and redo follow.
  int Current() const { return current_; }
  void SetCurrent(int index);
  // The settings of the atlas shown, as the panel gives them now; with
  // `record`, a change its history can undo (changes of the same single
  // option in a row are one).
  void SetValues(TAtlasValues values, bool record);
  // Each atlas's history, the shown one's active.
  QUndoGroup& Histories() { return *histories_; }
  QUndoStack& History() { return *atlases_[current_].History; }

  // Whether an atlas, or the manifest as a whole (an atlas taken out
  // counts), differs from what was read or saved last.
  bool Modified(int index) const;
  bool Modified() const;
  // The file read or saved last; "" for a new manifest.
  const QString& Path() const { return path_; }

  // Reads a manifest (NAME.toml: each of its atlases) or an options file
  // (one atlas), the first atlas shown; false with the reason in `error`,
  // the document as it was.
  bool Open(const QString& path, QString& error);
  // Writes the atlases as `path`, a manifest or an options file (which holds
  // one atlas): a manifest saved again keeps its text but for the keys and
  // atlases that changed. The file is written whole beside its name and
  // renamed over it, so a failed save leaves the old file whole, the
  // document unsaved, and the reason in `error`.
  bool Save(const QString& path, QString& error);
  // Starts again with a new manifest of one atlas with no settings.
  void New();

  // A new atlas after the others, with the settings of the one shown, and
  // shown; an atlas taken out (never the last one), the one after it shown;
  // an atlas's name.
  void Add();
  bool Remove(int index);
  void Rename(int index, const QString& name);

  // Writes the shown atlas's set, as glyphloom-cli writes it, with `output`
  // as its --output; the reason in `error` when it is not built.
  bool Export(const QString& output, QString& error) const;

 signals:
  // Undo or redo set the settings of atlas `index`.
  void ValuesChanged(int index);
  // An atlas's history reached, or left, the state last saved.
  void MarksChanged();

 private:
  class TChange;
  struct TEntry {
    TStudioAtlas Atlas;
    QUndoStack* History = nullptr;
    bool Unsaved = false;  // new or renamed since saved: changes its history does not hold
    quint64 Key = 0;
  };
  void Replace(std::vector<TStudioAtlas> atlases);
  TEntry NewEntry(TStudioAtlas atlas);
  // Deletes a history without the marks being refreshed from it.
  void DropHistory(QUndoStack* history);
  int IndexOf(quint64 key) const;

  QUndoGroup* histories_ = nullptr;
  std::vector<TEntry> atlases_;
  int current_ = 0;
  bool removed_ = false;  // an atlas taken out since the manifest was read or saved
  quint64 keys_ = 0;
  QString path_;
  // The manifest as read or last saved, which saving edits; "" for none.
  std::string text_;
};
