/*
 * Joins a manifest document, the settings panel, a build worker and the result views in one
 * window. An edit in the panel is stored in document_, then Changed() checks the settings and
 * requests a build; its result comes back to Show, and Display fills the pages, preview and
 * report. The other way, Present and Apply set the panel from the document, with opening_ or
 * applying_ raised so that this is not recorded as the user's change. Finished builds are
 * remembered for each atlas, and a request number tells the awaited build from an outdated one.
 * Commands that alter the document refresh the list and marks afterwards.
 */
#include "studio/StudioWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "studio/CharacterNames.h"
#include "studio/ManifestFile.h"
#include "studio/PagesView.h"

namespace {

// Leaves Undo and Redo to the window's Edit menu while a line has the focus:
// the menu says they undo the last change of a setting, and so they do.
class TUndoToTheWindow : public QObject {
 public:
  using QObject::QObject;
  // Qt offers a shortcut to the focused widget first as a ShortcutOverride, and a line edit would
  // accept Undo and Redo for its own text. Ignoring the event and returning true keeps it from the
  // line, so the keys reach the menu's actions.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

constexpr const char* kDefaultSample = "The quick brown fox jumps over the lazy dog";

// The letters the window's menus, tabs, buttons and labels outside `panel`
// take as their mnemonics (the letter after a text's '&').
QString MnemonicsOutside(const QMainWindow& window, const QWidget& panel) {
  QString taken;
  const auto note = [&taken](const QString& text) {
    // Stops one short of the end so that a character follows each '&' examined. "Back&ground..."
    // gives "g"; a doubled "&&" stands for a plain ampersand and is stepped over as a pair. Only
    // the first mnemonic of a text counts.
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
      if (text[at] != '&') continue;
      if (text[at + 1] != '&') {
        taken += text[at + 1].toLower();
        return;
      }
      ++at;
    }
  };
  // Only the titles in the menu bar are noted: the letters inside a menu work while it is open and
  // do not compete with the labels.
  for (const QAction* menu : window.menuBar()->actions()) note(menu->text());
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    // The panel's labels already carry letters from its constructor; counted here, those would
    // seem taken when the panel chooses again.
    if (widget == &panel || panel.isAncestorOf(widget)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      // A label without a buddy has no mnemonic, whatever its text holds.
      if (label->buddy() != nullptr) note(label->text());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      note(button->text());
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
      for (int tab = 0; tab < bar->count(); ++tab) note(bar->tabText(tab));
    }
  }
  return taken;
}

QString Hex(std::uint32_t code) {
  // Pads to four digits and cuts nothing: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600".
  return "U+" + QString::number(code, 16).toUpper().rightJustified(4, '0');
}

// A colour value 0x00BBGGRR (a system colour resolved) as Qt's.
QColor QColorOf(TColor color) {
  // Red is the lowest byte: a resolved 0x00FF8000 has red 0, green 128 and blue 255.
  const TColor rgb = ColorToRGB(color);
  return QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
}

QString SizeText(qint64 bytes) {
  // Exact up to 10239 bytes; from 10240 on in whole KB rounded down, so 20479 bytes read "19 KB".
  return bytes < 10 * 1024 ? QString::number(bytes) + " bytes"
                           : QString::number(bytes / 1024) + " KB";
}

}  // namespace

TStudioWindow::TStudioWindow(QWidget* parent) : QMainWindow(parent) {
  QWidget* atlasPane = MakeAtlasPane();
  panel_ = new TSettingsPanel;
  auto* panelScroll = new QScrollArea;
  panelScroll->setWidget(panel_);
  panelScroll->setWidgetResizable(true);
  panelScroll->setMinimumWidth(panel_->sizeHint().width() / 2);
  QWidget* pagesPane = MakePagesPane();
  QWidget* previewPane = MakePreviewPane();
  report_ = new QPlainTextEdit;
  report_->setReadOnly(true);
  // Read with the arrow keys and copied from as well as by the mouse.
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  report_->setTabChangesFocus(true);

  auto* views = new QTabWidget;
  views->addTab(pagesPane, "&Pages");
  views->addTab(previewPane, "Previe&w");
  views->addTab(report_, "&Report");

  auto* split = new QSplitter;
  split->addWidget(atlasPane);
  split->addWidget(panelScroll);
  split->addWidget(views);
  // The views, at index 2, take the extra width when the window grows.
  split->setStretchFactor(2, 1);
  setCentralWidget(split);

  state_ = new QLabel;
  statusBar()->addWidget(state_, 1);

  MakeMenus(*views, *pagesPane);
  setAcceptDrops(true);

  // Each change of the panel is the shown atlas's; one the user made, not
  // the panel set from the document, is a change its history holds.
  connect(panel_, &TSettingsPanel::Changed, this, [this] {
    // The document takes the values before they are checked, so a faulty one is also stored and
    // marked as a change.
    document_.SetValues(panel_->Values(), !opening_ && !applying_);
    RefreshMarks();
    Changed();
  });
  // Undone and redone in the document, shown in the panel.
  connect(&document_, &TManifestDocument::ValuesChanged, this, [this](int index) {
    // An atlas that is not shown needs nothing here, as Present reads its values from the document
    // when it is chosen.
    if (index == document_.Current()) Apply(document_.Atlas(index).Values);
  });
  connect(&document_, &TManifestDocument::MarksChanged, this, &TStudioWindow::RefreshMarks);
  connect(&worker_, &TBuildWorker::Built, this, &TStudioWindow::Show);
  // From here on Changed() does its work, as the widgets it reads now exist. Present then sets the
  // panel from the document's current atlas, and the panel's signal starts the first build.
  made_ = true;
  Present();
  RefreshMarks();
  // The settings' labels take the letters the menus and views leave.
  panel_->SetMnemonics(MnemonicsOutside(*this, *panel_));
  UpdateTitle();
  // Within the screen's free area, frame included, at every scale: the
  // frame's width is not known before the window manager adds it, so a
  // margin is kept for it.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    const QRect free = screen->availableGeometry();
    // Nine tenths of the free area at most: 1920 by 1040 leaves the full 1280 by 860, while 1366
    // by 728 gives 1229 by 655.
    resize(std::min(1280, free.width() * 9 / 10), std::min(860, free.height() * 9 / 10));
  }
}

// The manifest's atlases beside the settings: arrows choose one, the
// buttons (and the Atlas menu) add and take out.
QWidget* TStudioWindow::MakeAtlasPane() {
  auto* atlasPane = new QWidget;
  auto* atlasLayout = new QVBoxLayout(atlasPane);
  atlasLayout->setContentsMargins(0, 0, 0, 0);
  atlasList_ = new QListWidget;
  atlasList_->setAccessibleName("atlases");
  auto* atlasLabel = new QLabel("A&tlases");
  atlasLabel->setBuddy(atlasList_);
  auto* atlasTools = new QHBoxLayout;
  auto* addAtlas = new QToolButton;
  addAtlas->setText("+");
  addAtlas->setToolTip("Add an atlas with the settings of the one shown");
  addAtlas->setAccessibleName("add atlas");
  removeAtlas_ = new QToolButton;
  removeAtlas_->setText("\u2212");
  removeAtlas_->setToolTip("Take the atlas shown out of the manifest");
  removeAtlas_->setAccessibleName("remove atlas");
  atlasTools->addWidget(addAtlas);
  atlasTools->addWidget(removeAtlas_);
  atlasTools->addStretch(1);
  atlasLayout->addWidget(atlasLabel);
  atlasLayout->addWidget(atlasList_, 1);
  atlasLayout->addLayout(atlasTools);
  atlasPane->setMinimumWidth(atlasLabel->sizeHint().width());
  connect(atlasList_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 means that the list has no current row, and the document's own row needs no switch.
    if (row >= 0 && row != document_.Current()) ShowAtlas(row);
  });
  connect(addAtlas, &QToolButton::clicked, this, &TStudioWindow::AddAtlas);
  connect(removeAtlas_, &QToolButton::clicked, this, &TStudioWindow::RemoveShown);
  // In the list, Insert adds and Delete takes out, as the buttons do.
  for (const auto& [key, act] : {std::pair<QKeySequence, std::function<void()>>{
                                     QKeySequence(Qt::Key_Insert), [this] { AddAtlas(); }},
                                 {QKeySequence::Delete, [this] { RemoveShown(); }}}) {
    auto* action = new QAction(atlasList_);
    action->setShortcut(key);
    // Active only while the list itself has the focus, so Delete in a text line still deletes
    // text.
    action->setShortcutContext(Qt::WidgetShortcut);
    atlasList_->addAction(action);
    connect(action, &QAction::triggered, this, act);
  }

  return atlasPane;
}

void TStudioWindow::RemoveShown() {
  // The last atlas stays. UpdateList disables the button for it, but the menu and the Delete key
  // still arrive here.
  if (document_.Count() < 2) return;
  if (QMessageBox::question(
          this, "Glyphloom Studio",
          "Take the atlas '" +
              QString::fromStdString(document_.Atlas(document_.Current()).Title()) +
              "' out of the manifest?") == QMessageBox::Yes) {
    RemoveAtlas(document_.Current());
  }
}

QWidget* TStudioWindow::MakePagesPane() {
  auto* pagesPane = new QWidget;
  auto* pagesLayout = new QVBoxLayout(pagesPane);
  pageTabs_ = new QTabBar;
  pageTabs_->setAccessibleName("pages");
  pages_ = new TPagesView;
  auto* tools = new QHBoxLayout;
  search_ = new QLineEdit;
  search_->setAccessibleName("find a character");
  search_->setPlaceholderText("Find: A or U+0041");
  // The line is the filter's parent and deletes it along with itself.
  search_->installEventFilter(new TUndoToTheWindow(search_));
  outlines_ = new QCheckBox("&Box outlines");
  glyph_ = new QLabel;
  glyph_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  glyph_->setWordWrap(true);
  auto* searchLabel = new QLabel("F&ind:");
  searchLabel->setBuddy(search_);
  tools->addWidget(searchLabel);
  tools->addWidget(search_);
  tools->addWidget(outlines_);
  pagesLayout->addWidget(pageTabs_);
  pagesLayout->addLayout(tools);
  pagesLayout->addWidget(pages_, 1);
  pagesLayout->addWidget(glyph_);
  connect(pageTabs_, &QTabBar::currentChanged, this, &TStudioWindow::ShowPage);
  connect(search_, &QLineEdit::returnPressed, this, [this] { Find(search_->text()); });
  connect(outlines_, &QCheckBox::toggled, pages_, &TPagesView::SetOutlines);
  // Hovering and clicking show the same text, so the signal's second argument is left out.
  connect(pages_, &TPagesView::Pointed, this, [this](std::uint32_t id) { ShowGlyph(id); });

  return pagesPane;
}

QWidget* TStudioWindow::MakePreviewPane() {
  auto* previewPane = new QWidget;
  auto* previewLayout = new QVBoxLayout(previewPane);
  sample_ = new QLineEdit(kDefaultSample);
  sample_->setAccessibleName("sample text");
  preview_ = new QLabel;
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* previewScroll = new QScrollArea;
  previewScroll->setWidget(preview_);
  previewScroll->setWidgetResizable(true);
  auto* previewTools = new QHBoxLayout;
  scale_ = new QSlider(Qt::Horizontal);
  scale_->setAccessibleName("preview scale");
  // The slider counts quarters: 1 to 64 stand for scales of 0.25 to 16, and the starting 4 for a
  // scale of 1.
  scale_->setRange(1, 64);
  scale_->setValue(4);
  scaleText_ = new QLabel("&Scale 1");
  scaleText_->setBuddy(scale_);
  previewTools->addWidget(scaleText_);
  previewTools->addWidget(scale_, 1);
  // The colour last chosen in the dialog, kept between sessions.
  previewBackground_ =
      QColor(QSettings("glyphloom", "glyphloom-studio").value("preview-background").toString());
  // With nothing stored, or text that names no colour, the QColor is invalid and the start colour
  // takes its place.
  if (!previewBackground_.isValid()) previewBackground_ = QColorOf(kStartBackground);
  background_ = new QPushButton("Back&ground...");
  background_->setAccessibleName("preview background");
  previewTools->addWidget(background_);
  connect(background_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(PreviewBackground(), this, "Preview background");
    // Cancelling the dialog gives an invalid colour, which neither changes nor stores anything.
    if (!chosen.isValid()) return;
    SetPreviewBackground(chosen);
    QSettings("glyphloom", "glyphloom-studio").setValue("preview-background", chosen.name());
  });
  // Paints the button's swatch, so it must come after both the button and the colour are set.
  ShowBackground();
  auto* sampleRow = new QHBoxLayout;
  auto* sampleLabel = new QLabel("Sample te&xt:");
  sampleLabel->setBuddy(sample_);
  sampleRow->addWidget(sampleLabel);
  sampleRow->addWidget(sample_, 1);
  previewLayout->addLayout(sampleRow);
  previewLayout->addLayout(previewTools);
  connect(scale_, &QSlider::valueChanged, this, [this](int quarters) {
    char text[32];
    // Writes the shortest form with a point in any locale: 4 gives "1", 5 gives "1.25" and 6 gives
    // "1.5". The text has no terminating zero, hence the length passed on below.
    const auto end = std::to_chars(text, text + sizeof text, quarters / 4.0).ptr;
    scaleText_->setText("&Scale " + QString::fromLatin1(text, end - text));
    // The scale belongs to the view, so this asks for a build without passing through the
    // document; the sample text does the same.
    Changed();
  });
  previewLayout->addWidget(previewScroll, 1);
  connect(sample_, &QLineEdit::textChanged, this, &TStudioWindow::Changed);

  return previewPane;
}

// Runs after the panes are made: its actions capture the tab widget and the pages' pane, and call
// on widgets made with them.
void TStudioWindow::MakeMenus(QTabWidget& views, QWidget& pagesPane) {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&New manifest", QKeySequence::New, this, [this] {
    if (AskToDiscard("Start a new manifest")) NewManifest();
  });
  file->addAction("&Open settings...", QKeySequence::Open, this, &TStudioWindow::OpenChosen);
  file->addAction("&Save settings", QKeySequence::Save, this, [this] { SaveChosen(false); });
  file->addAction("Save settings &as...", QKeySequence::SaveAs, this, [this] { SaveChosen(true); });
  file->addAction("&Export atlas...", QKeySequence(Qt::CTRL | Qt::Key_E), this,
                  &TStudioWindow::ExportChosen);
  recent_ = file->addMenu("Open &recent");
  // Filled anew each time it opens, so files opened since then are in it.
  connect(recent_, &QMenu::aboutToShow, this, &TStudioWindow::FillRecent);
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  // These actions enable themselves as the history allows and put the change's name after the
  // given prefix. What they undo or redo reaches the panel through ValuesChanged.
  QAction* undo = document_.Histories().createUndoAction(this, "&Undo");
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = document_.Histories().createRedoAction(this, "&Redo");
  redo->setShortcut(QKeySequence::Redo);
  edit->addAction(undo);
  edit->addAction(redo);
  QMenu* atlas = menuBar()->addMenu("&Atlas");
  atlas->addAction("&Add atlas", QKeySequence(Qt::CTRL | Qt::Key_T), this,
                   &TStudioWindow::AddAtlas);
  atlas->addAction("Re&name atlas...", QKeySequence(Qt::Key_F2), this, [this] {
    bool given = false;
    const QString name = QInputDialog::getText(
        this, "Glyphloom Studio", "Name of the atlas:", QLineEdit::Normal,
        QString::fromStdString(document_.Atlas(document_.Current()).Name), &given);
    if (given) RenameAtlas(document_.Current(), name);
  });
  atlas->addAction("&Remove atlas", this, &TStudioWindow::RemoveShown);
  // The pages' zoom and the search from anywhere in the window; the
  // pages view's own keys (+ - 0 1 and the arrows) once it has the focus.
  QMenu* view = menuBar()->addMenu("&View");
  // Brings the pages to the front before acting, so that the search line is visible when it gets
  // the focus and a zoom can be seen. The widgets are captured as pointers by value because the
  // action runs long after this method has returned.
  const auto onPages = [views = &views, pagesPane = &pagesPane](auto act) {
    return [views, pagesPane, act] {
      views->setCurrentWidget(pagesPane);
      act();
    };
  };
  view->addAction("&Find a character", QKeySequence::Find, this, onPages([this] {
                    search_->setFocus(Qt::ShortcutFocusReason);
                    search_->selectAll();
                  }));
  view->addSeparator();
  // setShortcuts replaces the shortcut given in addAction, so ZoomIn is repeated in its list. Ctrl
  // and = zooms without Shift on keyboards where + and = share a key.
  view->addAction("Zoom &in", QKeySequence::ZoomIn, this, onPages([this] { pages_->ZoomIn(); }))
      ->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  view->addAction("Zoom &out", QKeySequence::ZoomOut, this, onPages([this] { pages_->ZoomOut(); }));
  view->addAction("Fit the &page", QKeySequence(Qt::CTRL | Qt::Key_0), this,
                  onPages([this] { pages_->SetZoom(0); }));
  view->addAction("&1:1", QKeySequence(Qt::CTRL | Qt::Key_1), this,
                  onPages([this] { pages_->SetZoom(1); }));
}

void TStudioWindow::Remember(const QString& path) {
  QSettings settings("glyphloom", "glyphloom-studio");
  QStringList recent = settings.value("recent").toStringList();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // Removing the path before putting it in front moves a known file up instead of listing it
  // twice. It is made absolute so that one file reached from two folders is the same entry; the
  // list then keeps the newest eight.
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > 8) recent.removeLast();
  settings.setValue("recent", recent);
}

void TStudioWindow::FillRecent() {
  recent_->clear();
  const QStringList recent =
      QSettings("glyphloom", "glyphloom-studio").value("recent").toStringList();
  for (const QString& path : recent) {
    // The path is captured by value, as the list read here is gone when the entry is chosen.
    recent_->addAction(path, this, [this, path] {
      if (!AskToDiscard("Open another file")) return;
      QString error;
      if (!Open(path, error)) QMessageBox::warning(this, "Glyphloom Studio", error);
    });
  }
  recent_->setEnabled(true);
  // A disabled entry stands in for an empty list.
  if (recent.isEmpty()) recent_->addAction("(none)")->setEnabled(false);
}

void TStudioWindow::UpdateTitle() {
  const QString path = document_.Path();
  const QString name = path.isEmpty() ? QString("Untitled") : QFileInfo(path).fileName();
  // Qt shows the "[*]" as an asterisk while the window is marked as modified, so RefreshMarks need
  // not rebuild the title.
  setWindowTitle(name + "[*] \u2014 Glyphloom Studio");
}

void TStudioWindow::Changed() {
  if (!made_) return;  // not yet: the window is being made
  settings_ = panel_->Read();
  if (!settings_) {
    // Without valid settings no build is requested; the first problem goes to the status bar and
    // the views stay as they are.
    state_->setText(panel_->Problem());
    return;
  }
  // A copy, so that the sample text, background and scale the view adds below go into the build
  // but not into settings_.
  TAtlasSettings settings = *settings_;
  // The sample is drawn only for a packed atlas whose settings give no preview text of their own;
  // an empty line asks for no preview.
  if (settings.Layout == TAtlasLayout::Packed && !settings.Preview && !sample_->text().isEmpty()) {
    settings.Preview = sample_->text().toStdString();
  }
  // The preview is drawn on the background colour of the view's own unless
  // the settings give one, which the control then shows. In the packed
  // layout the background is the preview's alone: the pages and every
  // other file stay as they are (the grid's atlas is drawn on it, so there
  // the settings' one stands).
  settingsBackground_.reset();
  if (settings.WasGiven(TSettingId::Background)) {
    settingsBackground_ = QColorOf(settings.Background);
  } else if (settings.Layout == TAtlasLayout::Packed) {
    const QColor c = previewBackground_;
    // The reverse of QColorOf: red 255, green 128 and blue 0 give 0x000080FF.
    settings.Background = static_cast<TColor>(c.red() | c.green() << 8 | c.blue() << 16);
  }
  // Comes after settingsBackground_ is decided, since that sets the swatch's colour and whether
  // the button can be used.
  ShowBackground();
  // The slider draws the view's preview at its scale unless the settings
  // give one of their own, which it then shows.
  if (settings.WasGiven(TSettingId::PreviewScale)) {
    // Unblocked, the slider's slot would call Changed() again from within this one. The slider
    // shows the nearest quarter, 1.5 as 6 and 1.3 as 5, while the build keeps the scale the
    // settings give.
    const QSignalBlocker quiet(scale_);
    scale_->setValue(static_cast<int>(std::lround(settings.PreviewScale * 4)));
  } else {
    settings.PreviewScale = scale_->value() / 4.0;
  }
  state_->setText("Building...");
  // The request's number is kept with the shown atlas, and Show lets through only the build that
  // carries it.
  BuildsShown().Requested = worker_.Request(settings);
}

void TStudioWindow::Show(std::shared_ptr<const TStudioBuild> build) {
  TAtlasBuilds& shown = BuildsShown();
  // A build of an atlas no longer shown, or overtaken by a newer one.
  if (build->Request != shown.Requested) return;
  // Only a finished build is remembered, so coming back to this atlas shows its last good one even
  // after a failure.
  if (build->Outcome == TBuildOutcome::Built) shown.Shown = build;
  Display(std::move(build));
}

void TStudioWindow::Display(std::shared_ptr<const TStudioBuild> build) {
  if (build->Outcome != TBuildOutcome::Built) {
    // The views keep the last atlas that could be built.
    state_->setText(build->Message);
    panel_->ShowBuildProblem(build->Message, build->Setting);
    // Sent for a failed build too, so that whoever waits for this request learns that it has
    // ended.
    emit Shows(build->Request);
    return;
  }
  // The former build is held in `last` until the views have taken the new one's images, and is
  // then passed to Discard; it is null when nothing was shown before.
  std::shared_ptr<const TStudioBuild> last = std::exchange(shown_, std::move(build));
  // Only the tabs whose pages changed name change: a tab bar emptied and
  // filled again lays itself out anew after the next paint, and the pages
  // were painted twice for each build.
  {
    // Adding and removing tabs can change the current index, and each change would call ShowPage;
    // blocked here, the page is drawn once, after the tabs are right.
    const QSignalBlocker quiet(pageTabs_);
    const int page = pageTabs_->currentIndex();
    const int pages = static_cast<int>(shown_->PageNames.size());
    while (pageTabs_->count() > pages) pageTabs_->removeTab(pageTabs_->count() - 1);
    for (int i = 0; i < pages; ++i) {
      if (i == pageTabs_->count()) {
        pageTabs_->addTab(shown_->PageNames[i]);
      } else if (pageTabs_->tabText(i) != shown_->PageNames[i]) {
        pageTabs_->setTabText(i, shown_->PageNames[i]);
      }
    }
    // Stays on the same page where it can: page index 5 of an atlas that now has 3 pages becomes
    // 2, and -1, for no tab, becomes 0.
    pageTabs_->setCurrentIndex(std::clamp(page, 0, std::max(0, pages - 1)));
  }
  ShowPage(pageTabs_->currentIndex());
  // The marked box and the text below belonged to the former build, where the glyph may have had
  // another place.
  pages_->Select(0);
  if (!glyph_->text().isEmpty()) glyph_->clear();
  preview_->setPixmap(QPixmap::fromImage(shown_->Preview));

  QString report;
  for (const QString& warning : shown_->Warnings) report += "warning: " + warning + "\n";
  report += shown_->Report;
  // Makes sure the list of files starts after a blank line, whether or not the report ends with a
  // line break.
  if (!report.endsWith('\n')) report += '\n';
  report += "\nfiles:\n";
  for (const auto& [name, size] : shown_->Files)
    report += "  " + name + ": " + SizeText(size) + "\n";
  report_->setPlainText(report);
  state_->setText(QString("Built: %1 page(s)").arg(shown_->Pages.size()));
  // The views no longer hold its pages.
  worker_.Discard(std::move(last));
  emit Shows(shown_->Request);
}

QColor TStudioWindow::PreviewBackground() const {
  // The settings' colour comes first; Changed() works out afresh whether they give one.
  return settingsBackground_.value_or(previewBackground_);
}

void TStudioWindow::SetPreviewBackground(const QColor& color) {
  // Not stored between sessions here: the button's slot does that after calling this.
  previewBackground_ = color.toRgb();
  Changed();
}

void TStudioWindow::ShowBackground() {
  const QColor shown = PreviewBackground();
  QPixmap swatch(16, 16);
  swatch.fill(shown);
  background_->setIcon(QIcon(swatch));
  // The settings' colour is changed where they are, in the panel.
  background_->setEnabled(!settingsBackground_);
  background_->setToolTip(!settingsBackground_
                              ? "The colour the preview is drawn on (" + shown.name() +
                                    "); the pages and the exported files do not change"
                              : "The settings' --background (" + shown.name() + ")");
}

QImage TStudioWindow::PreviewShown() const {
  return preview_->pixmap().toImage();
}

void TStudioWindow::ShowPage(int index) {
  // An index of -1 comes from Present or an empty tab bar; with no such page the view is emptied
  // rather than left with old content.
  if (!shown_ || index < 0 || index >= static_cast<int>(shown_->Pages.size())) {
    pages_->SetImage({});
    pages_->SetGlyphs({});
    return;
  }
  pages_->SetImage(shown_->Pages[static_cast<std::size_t>(index)]);
  std::vector<TBMChar> glyphs;
  // The view gets only this page's boxes, since it looks for the glyph under the pointer among
  // those it was given.
  for (const TBMChar& c : shown_->Contents.Descriptor.Chars)
    if (c.Page == index) glyphs.push_back(c);
  pages_->SetGlyphs(std::move(glyphs));
}

int TStudioWindow::PageShown() const {
  return pageTabs_->currentIndex();
}

QString TStudioWindow::GlyphText() const {
  return glyph_->text();
}

const TBMChar* TStudioWindow::CharOf(std::uint32_t id) const {
  if (!shown_) return nullptr;
  const std::vector<TBMChar>& chars = shown_->Contents.Descriptor.Chars;
  // A binary search, which needs the descriptor's characters in ascending order of Id. It stops at
  // the first Id not below `id`, so equality is checked afterwards. The pointer returned leads
  // into shown_ and is good only until another build replaces it.
  const auto c = std::lower_bound(chars.begin(), chars.end(), id,
                                  [](const TBMChar& c, std::uint32_t id) { return c.Id < id; });
  return c != chars.end() && c->Id == id ? &*c : nullptr;
}

// Gives a table only when the ids are bytes, that is for a descriptor that is not Unicode and has
// a face; nullptr tells callers to take an id as the character's code. The first face's code page
// serves the whole atlas.
const TCodePageTable* TStudioWindow::ByteTable() const {
  if (!shown_ || shown_->Contents.Descriptor.Unicode || shown_->Contents.Faces.empty()) {
    return nullptr;
  }
  return &CodePageTable(shown_->Contents.Faces.front().CodePage);
}

void TStudioWindow::ShowGlyph(std::uint32_t id) {
  const TBMChar* c = CharOf(id);
  if (c == nullptr) return;
  const TAtlasContents& contents = shown_->Contents;
  // Byte ids of the code page grid stand for the character of that byte in
  // the face's code page.
  const TCodePageTable* bytes = ByteTable();
  // The mask keeps the index within a byte. For id 65, where that byte is "A", the text begins
  // "byte 65 U+0041"; without a table it begins "U+0041". A byte with no character shows its
  // number alone.
  const char32_t code = bytes != nullptr ? (*bytes)[id & 0xFF] : id;
  QString text = bytes != nullptr ? "byte " + QString::number(id) : QString();
  if (code != kNoCharacter) {
    if (!text.isEmpty()) text += " ";
    text += Hex(code);
    if (QChar::isPrint(code)) text += " \u2018" + QString::fromUcs4(&code, 1) + "\u2019";
    if (const QString name = UnicodeName(code); !name.isEmpty()) text += " " + name;
  }
  // CharFaces runs parallel to Chars, so the glyph's position in one is its index in the other.
  // The subtraction is valid because CharOf returns a pointer into this same vector. A missing or
  // negative entry leaves the face out.
  const std::size_t at = static_cast<std::size_t>(c - contents.Descriptor.Chars.data());
  if (at < contents.CharFaces.size() && contents.CharFaces[at] >= 0) {
    const TFaceMatch& face = contents.Faces[static_cast<std::size_t>(contents.CharFaces[at])];
    text += "\nface " + QString::fromStdString(face.Family);
    if (!face.StyleName.empty()) text += " " + QString::fromStdString(face.StyleName);
    text += " (" + QFileInfo(QString::fromStdString(face.File)).fileName() + ")";
  }
  text += QString("\nbox x %1 y %2 w %3 h %4 page %5  offset %6, %7  advance %8")
              .arg(c->X)
              .arg(c->Y)
              .arg(c->Width)
              .arg(c->Height)
              .arg(c->Page)
              .arg(c->XOffset)
              .arg(c->YOffset)
              .arg(c->XAdvance);
  // A glyph may have hundreds of pairs; the first few say enough.
  constexpr int kPairsShown = 16;
  QStringList pairs;
  int more = 0;
  for (const TBMKerning& k : contents.Descriptor.Kernings) {
    // A pair counts whether the glyph is its first or its second character.
    if (k.First != id && k.Second != id) continue;
    // Pairs past the sixteenth are only counted: 20 of them give sixteen entries and "4 more".
    if (pairs.size() == kPairsShown) {
      ++more;
      continue;
    }
    const char32_t pair[2] = {k.First, k.Second};
    pairs << QString::fromUcs4(pair, 2) + " " + QString::number(k.Amount);
  }
  if (more > 0) pairs << QString("%1 more").arg(more);
  text += pairs.isEmpty() ? QString("  no kerning") : "  kerning: " + pairs.join(", ");
  glyph_->setText(text);
}

bool TStudioWindow::Find(const QString& character) {
  // Trimming leaves nothing of a typed space, so a space has to be asked for as U+0020.
  const QString given = character.trimmed();
  std::uint32_t id = 0;
  bool read = false;
  // "U+0041" is read as hex and gives 65, while "U+" alone is too short and "U+zz" fails to read.
  // Other text must be exactly one character, counted in code points, so that one stored as two
  // QChars is also accepted.
  if (given.size() > 2 && given.startsWith("U+", Qt::CaseInsensitive)) {
    id = given.mid(2).toUInt(&read, 16);
  } else if (const QList<uint> codes = given.toUcs4(); codes.size() == 1) {
    id = codes.front();
    read = true;
  }
  if (!read) {
    glyph_->setText("Find: '" + given + "' is not a character; give one, or U+ and its hex code");
    return false;
  }
  // Kept for the messages, because `id` may turn into a byte below.
  const std::uint32_t code = id;
  // A grid atlas with byte ids names each glyph by its byte in the face's
  // code page: the character typed is found through that page.
  if (const TCodePageTable* bytes = ByteTable(); bytes != nullptr) {
    const auto at = std::find(bytes->begin(), bytes->end(), static_cast<char32_t>(code));
    if (at == bytes->end()) {
      pages_->Select(0);
      glyph_->setText(Hex(code) + " is in no byte of the atlas's code page");
      return false;
    }
    id = static_cast<std::uint32_t>(at - bytes->begin());
  }
  const TBMChar* c = CharOf(id);
  if (c == nullptr) {
    pages_->Select(0);
    const QString name = UnicodeName(code);
    glyph_->setText(Hex(code) + (name.isEmpty() ? "" : " " + name) + " is not in the atlas");
    return false;
  }
  // The page is turned first: its signal gives the view that page's glyphs, and the selected box
  // is then among them.
  pageTabs_->setCurrentIndex(c->Page);
  pages_->Select(id);
  ShowGlyph(id);
  return true;
}

bool TStudioWindow::Open(const QString& path, QString& error) {
  // A failed opening returns before the window is touched, with the reason in `error`. Unsaved
  // changes are not asked about here; the callers do that first.
  if (!document_.Open(path, error)) return false;
  // The remembered builds are of the former document's atlases, so they go before Present looks
  // for one.
  builds_.clear();
  Present();
  RefreshMarks();
  Remember(path);
  UpdateTitle();
  return true;
}

TStudioWindow::~TStudioWindow() = default;

void TStudioWindow::RefreshMarks() {
  // The window's flag is also what AskToDiscard and closeEvent go by, so each change to the
  // document has to come through here.
  setWindowModified(document_.Modified());
  UpdateList();
}

void TStudioWindow::NewManifest() {
  // Drops the present manifest without a question; the menu's action asks before calling this.
  document_.New();
  builds_.clear();
  Present();
  RefreshMarks();
  UpdateTitle();
}

QUndoStack& TStudioWindow::History() {
  return document_.History();
}

std::vector<TStudioAtlas> TStudioWindow::Atlases() const {
  return document_.Atlases();
}

void TStudioWindow::ShowAtlas(int index) {
  // An index out of range or the atlas already shown changes nothing and starts no build.
  if (index < 0 || index >= document_.Count() || index == document_.Current()) return;
  document_.SetCurrent(index);
  Present();
}

void TStudioWindow::Present() {
  const int index = document_.Current();
  {
    // Setting the row from here is not a choice by the user and must not call ShowAtlas.
    const QSignalBlocker quiet(atlasList_);
    atlasList_->setCurrentRow(index);
  }
  // Its last build until the new one is done; none when it has not been
  // built yet, rather than another atlas's.
  if (const TAtlasBuilds& builds = BuildsShown(); builds.Shown) {
    Display(builds.Shown);
  } else {
    // Reset before the tabs go: removing one may signal ShowPage, which then finds nothing to
    // draw.
    shown_.reset();
    while (pageTabs_->count() > 0) pageTabs_->removeTab(0);
    ShowPage(-1);
    glyph_->clear();
    preview_->clear();
    report_->clear();
  }
  // The panel signals Changed before SetValues returns, so the flag covers the slot: the values
  // are stored without an entry in the history, and a build of this atlas is requested.
  opening_ = true;
  panel_->SetValues(document_.Atlas(index).Values);
  opening_ = false;
}

void TStudioWindow::AddAtlas() {
  document_.Add();
  // The list gets its new row before Present has to make a row current.
  UpdateList();
  Present();
  RefreshMarks();
}

bool TStudioWindow::RemoveAtlas(int index) {
  if (index < 0 || index >= document_.Count()) return false;
  // Read before the removal, after which the index may mean another atlas. Builds are filed under
  // this key and not by position, so those of the other atlases remain theirs.
  const quint64 key = document_.KeyOf(index);
  if (!document_.Remove(index)) return false;
  builds_.erase(key);
  UpdateList();
  Present();
  RefreshMarks();
  return true;
}

void TStudioWindow::RenameAtlas(int index, const QString& name) {
  document_.Rename(index, name);
  RefreshMarks();
}

void TStudioWindow::UpdateList() {
  // Rows taken out or made current here would otherwise signal ShowAtlas while the list is half
  // changed.
  const QSignalBlocker quiet(atlasList_);
  const int count = document_.Count();
  while (atlasList_->count() > count) delete atlasList_->takeItem(0);
  while (atlasList_->count() < count) atlasList_->addItem(QString());
  for (int i = 0; i < count; ++i) {
    atlasList_->item(i)->setText(QString::fromStdString(document_.Atlas(i).Title()) +
                                 (document_.Modified(i) ? " *" : ""));
  }
  atlasList_->setCurrentRow(document_.Current());
  removeAtlas_->setEnabled(count > 1);
}

void TStudioWindow::Apply(const TSettingsPanel::TValues& values) {
  // Without the flag, the values an undo puts back would be recorded as a new change of the
  // user's.
  applying_ = true;
  panel_->SetValues(values);
  applying_ = false;
}

void TStudioWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only a single local file is let in; dropEvent counts on that when it takes the first URL.
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TStudioWindow::dropEvent(QDropEvent* event) {
  const QString path = event->mimeData()->urls().front().toLocalFile();
  event->acceptProposedAction();
  QString error;
  // These two endings open as a manifest in place of the present one; any other file becomes the
  // font file of the atlas shown.
  if (path.endsWith(".toml", Qt::CaseInsensitive) || path.endsWith(".options")) {
    if (!AskToDiscard("Open " + QFileInfo(path).fileName())) return;
    if (!Open(path, error)) QMessageBox::warning(this, "Glyphloom Studio", error);
    return;
  }
  TSettingsPanel::TValues values = panel_->Values();
  values[OptionName(TSettingId::FontFile)] = path.toStdString();
  // The font's name makes way for the dropped file, and the other settings stay. As neither flag
  // is raised, the drop is a change the history holds.
  values.erase(OptionName(TSettingId::Font));
  panel_->SetValues(values);
}

bool TStudioWindow::Save(const QString& path, QString& error) {
  if (!document_.Save(path, error)) return false;
  // The marks follow what the document now counts as changed, and the title is set again because
  // the path may be new.
  RefreshMarks();
  UpdateTitle();
  return true;
}

bool TStudioWindow::Export(const QString& output, QString& error) {
  return document_.Export(output, error);
}

bool TStudioWindow::AskToDiscard(const QString& doing) {
  // True means go ahead; without unsaved changes no question is put.
  return !isWindowModified() ||
         QMessageBox::question(this, "Glyphloom Studio",
                               "The settings have unsaved changes. " + doing + " and lose them?") ==
             QMessageBox::Yes;
}

void TStudioWindow::OpenChosen() {
  if (!AskToDiscard("Open another file")) return;
  const QString path = QFileDialog::getOpenFileName(this, "Open settings");
  if (path.isEmpty()) return;
  QString error;
  if (!Open(path, error)) QMessageBox::warning(this, "Glyphloom Studio", error);
}

bool TStudioWindow::SaveChosen(bool ask) {
  QString path = document_.Path();
  // A manifest that has no path yet asks for one even on a plain save.
  if (ask || path.isEmpty()) path = QFileDialog::getSaveFileName(this, "Save settings");
  if (path.isEmpty()) return false;
  QString error;
  // True only when the file was written. A cancelled dialog and a failed save both give false,
  // which closeEvent needs to know.
  if (Save(path, error)) return true;
  QMessageBox::warning(this, "Glyphloom Studio", error);
  return false;
}

void TStudioWindow::ExportChosen() {
  // The atlas's own output, where the manifest builds it, proposed.
  const QString output = QFileDialog::getSaveFileName(
      this, "Export atlas", QString::fromStdString(document_.Atlas(document_.Current()).Output));
  if (output.isEmpty()) return;
  QString error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool done = Export(output, error);
  // Restored before a message is shown, so that the box does not appear under the waiting cursor;
  // each override needs its own restore.
  QApplication::restoreOverrideCursor();
  if (!done) QMessageBox::warning(this, "Glyphloom Studio", error);
}

void TStudioWindow::closeEvent(QCloseEvent* event) {
  if (!isWindowModified()) return event->accept();
  const auto answer = QMessageBox::question(
      this, "Glyphloom Studio", "The settings have unsaved changes. Save them before closing?",
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  // The window stays open on Cancel and also when a chosen save did not happen, so the changes are
  // not lost with it. Only Discard closes without saving them.
  if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveChosen(false))) {
    event->ignore();
    return;
  }
  event->accept();
}
