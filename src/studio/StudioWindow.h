#pragma once
// Glyphloom Studio's window: a manifest document (ManifestDocument.h) shown
// as its list of atlases and the settings panel of the one shown, and that
// atlas's last complete build as pages, preview and report. Every change of
// a setting goes to the document and starts a build in the worker; the
// views keep what they show until a newer build is done.

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "platform/CodePage.h"
#include "settings/Options.h"
#include "studio/BuildWorker.h"
#include "studio/ManifestDocument.h"
#include "studio/ManifestFile.h"
#include "studio/SettingsPanel.h"

class QCheckBox;
class QLabel;
class QSlider;
class QMenu;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QToolButton;
class QUndoStack;
class TPagesView;

class TStudioWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TStudioWindow(QWidget* parent = nullptr);
  ~TStudioWindow() override;

  TSettingsPanel& Panel() { return *panel_; }
  // The manifest shown; edit it through the window's calls, which keep the
  // views in step.
  const TManifestDocument& Document() const { return document_; }
  TBuildWorker& Worker() { return worker_; }
  // The last build shown; nullptr before the first.
  const TStudioBuild* Shown() const { return shown_.get(); }
  // The settings of the last change that could be built.
  const std::optional<TAtlasSettings>& Settings() const { return settings_; }
  // Each change of the shown atlas's settings, to undo and redo; typing in
  // one control is one change. Every atlas has a history of its own.
  QUndoStack& History();

  // Opens a manifest (NAME.toml: each of its atlases) or an options file
  // (one atlas), or saves the atlases as one; false with the reason in
  // `error` when it cannot. A manifest saved again keeps its text but for
  // the keys and atlases that changed; an options file holds one atlas.
  bool Open(const QString& path, QString& error);
  bool Save(const QString& path, QString& error);
  // Starts a new manifest of one atlas with no settings; saving asks for
  // its name.
  void NewManifest();

  // The atlases, in the manifest's order, as edited so far; the list that
  // shows them and the one whose settings and build the window shows.
  std::vector<TStudioAtlas> Atlases() const;
  QListWidget& AtlasList() { return *atlasList_; }
  int AtlasShown() const { return document_.Current(); }
  void ShowAtlas(int index);
  // A new atlas after the others, with the settings of the one shown, shown
  // at once; and an atlas taken out (not the last one). Saving writes them.
  void AddAtlas();
  bool RemoveAtlas(int index);
  void RenameAtlas(int index, const QString& name);
  // Writes the atlas's set, as glyphloom-cli writes it, with `output` as
  // its --output. The reason in `error` when not built.
  bool Export(const QString& output, QString& error);

  TPagesView& Pages() { return *pages_; }
  // The page tab shown.
  int PageShown() const;
  // What is said of the glyph pointed at or found last.
  QString GlyphText() const;
  // Finds a character, given as itself or as U+XXXX, selects it and shows
  // its page; false (and the reason in GlyphText) when the atlas lacks it.
  bool Find(const QString& character);
  // The preview's scale in quarters (1: 0.25 to 64: 16), as --preview-scale
  // draws it; a --preview-scale of the settings moves it.
  QSlider& PreviewScale() { return *scale_; }
  // The preview image shown.
  QImage PreviewShown() const;
  // The colour the preview is drawn on: the view's own, which changes no
  // file, or the settings' --background when they give one.
  QColor PreviewBackground() const;
  void SetPreviewBackground(const QColor& color);
  QPushButton& BackgroundControl() { return *background_; }

 signals:
  // The worker's build has reached the views.
  void Shows(quint64 request);

 protected:
  void closeEvent(QCloseEvent*) override;
  // A font file dropped on the window becomes --font-file; a manifest or
  // options file opens.
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  // The parts of the window, made once.
  QWidget* MakeAtlasPane();
  QWidget* MakePagesPane();
  QWidget* MakePreviewPane();
  void MakeMenus(QTabWidget& views, QWidget& pagesPane);
  void RemoveShown();

  // Sets the panel to `values`, as undo and redo do, without a new change.
  void Apply(const TSettingsPanel::TValues& values);
  void Changed();
  void Show(std::shared_ptr<const TStudioBuild> build);
  void Display(std::shared_ptr<const TStudioBuild> build);
  // The document's shown atlas in the list, the panel and the views.
  void Present();
  // The unsaved marks of the list and the title, as the atlases stand.
  void RefreshMarks();
  void UpdateList();
  bool AskToDiscard(const QString& doing);
  void ShowPage(int index);
  void ShowGlyph(std::uint32_t id);
  // The background control's swatch and tip, as PreviewBackground is.
  void ShowBackground();
  // The shown atlas's char of `id`; nullptr: none.
  const TBMChar* CharOf(std::uint32_t id) const;
  // The byte -> character table of a grid atlas with byte ids; nullptr for
  // an atlas whose ids are code points.
  const TCodePageTable* ByteTable() const;
  void UpdateTitle();
  void OpenChosen();
  bool SaveChosen(bool ask);
  void ExportChosen();
  // The manifests and options files opened last, newest first.
  void Remember(const QString& path);
  void FillRecent();

  TSettingsPanel* panel_ = nullptr;
  TPagesView* pages_ = nullptr;
  QTabBar* pageTabs_ = nullptr;
  QLabel* preview_ = nullptr;
  QLineEdit* sample_ = nullptr;
  QLineEdit* search_ = nullptr;
  QCheckBox* outlines_ = nullptr;
  QLabel* glyph_ = nullptr;
  QSlider* scale_ = nullptr;
  QLabel* scaleText_ = nullptr;
  QPushButton* background_ = nullptr;
  QColor previewBackground_;                  // the view's own
  std::optional<QColor> settingsBackground_;  // the settings' --background
  QPlainTextEdit* report_ = nullptr;
  QLabel* state_ = nullptr;
  TBuildWorker worker_;
  std::shared_ptr<const TStudioBuild> shown_;
  std::optional<TAtlasSettings> settings_;
  TManifestDocument document_;
  // Each atlas's builds, by its document key: its newest asked for, and its
  // last one built, shown again when the atlas is.
  struct TAtlasBuilds {
    quint64 Requested = 0;
    std::shared_ptr<const TStudioBuild> Shown;
  };
  std::map<quint64, TAtlasBuilds> builds_;
  TAtlasBuilds& BuildsShown() { return builds_[document_.KeyOf(document_.Current())]; }
  QListWidget* atlasList_ = nullptr;
  QToolButton* removeAtlas_ = nullptr;
  bool opening_ = false;
  bool applying_ = false;
  bool made_ = false;  // the constructor has made every part
  QMenu* recent_ = nullptr;
};
