/*
 * Runs a modal font chooser and turns its controls back into a font. Execute builds the window
 * from the current Font, which fills the controls, and takes Chosen() back only after an accepted
 * close. While the window is open, a change of face refills the script list through ScriptsOfFace,
 * and a change of any control redraws the sample from the same Chosen() that OK uses, so preview
 * and result share one path. The start font stays unchanged as the base of that result, and two
 * flags record whether a script or a colour was really picked.
 */
#include "widgets/FontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FontCatalogue.h"
#include "widgets/Controls.h"
#include "widgets/Image.h"
#include "widgets/Qt.h"

namespace {

// Letters of each script for the sample; the Western ones for any other set.
constexpr std::array<std::pair<TFontCharset, const char32_t*>, 10> kSampleLetters = {{
    {ANSI_CHARSET, U"AaBbYyZz"},
    {EASTEUROPE_CHARSET, U"AaBbČčŽž"},
    {RUSSIAN_CHARSET, U"АаБбЯя"},
    {GREEK_CHARSET, U"ΑαΒβΩω"},
    {TURKISH_CHARSET, U"AaBbĞğŞş"},
    {HEBREW_CHARSET, U"אבגדהו"},
    {ARABIC_CHARSET, U"أبجدهو"},
    {BALTIC_CHARSET, U"AaBbĀāŠš"},
    {VIETNAMESE_CHARSET, U"AaBbƯưƠơ"},
    {THAI_CHARSET, U"กขคงจฉ"},
}};

// The sample letters of `charset` as bytes of its code page; letters the code
// page lacks are left out.
std::string SampleText(TFontCharset charset) {
  // The first row is the fallback, so the Western letters must stay at index 0.
  const char32_t* letters = kSampleLetters[0].second;
  for (const auto& [set, text] : kSampleLetters) {
    if (set == charset) letters = text;
  }
  const TCodePageTable& table = CodePageTable(CodePageOfCharset(charset));
  std::string bytes;
  for (const char32_t* c = letters; *c != 0; ++c) {
    // A position in the table is the byte that stands for the character there, so the distance
    // from its start is the encoded letter. The search begins at 1, which keeps a zero byte out of
    // the sample.
    const auto at = std::find(table.begin() + 1, table.end(), *c);
    if (at != table.end()) bytes += static_cast<char>(at - table.begin());
  }
  // A code page with none of the letters still gets a sample, in plain ASCII.
  return bytes.empty() ? "AaBbYyZz" : bytes;
}

// The relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(TColor color) {
  const TColor rgb = ColorToRGB(color);
  // Scales a channel byte to 0..1 and undoes the sRGB gamma curve, which is a straight line near
  // black and a power above it.
  const auto linear = [](unsigned channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Red is the lowest byte of a TColor and blue the third. The weights add up to 1, so white gives
  // 1 and pure green 0.7152.
  return 0.2126 * linear(rgb & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear((rgb >> 16) & 0xFF);
}

double Contrast(TColor a, TColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The sample's background: the dialog's face colour, or black or white where
// the text colour would not stand out from it.
TColor SampleBackground(TColor text) {
  constexpr double kReadable = 3.0;
  if (Contrast(text, clBtnFace) >= kReadable) return clBtnFace;
  // One of the two is readable for any text colour: its contrasts with black and with white
  // multiply to 21, so the larger is at least about 4.58, above kReadable.
  return Contrast(text, clBlack) >= Contrast(text, clWhite) ? clBlack : clWhite;
}

// The colour list: the 16 standard colours.
constexpr std::array<std::pair<TColor, const char*>, 16> kColors = {{
    {clBlack, "Black"},
    {clMaroon, "Maroon"},
    {clGreen, "Green"},
    {clOlive, "Olive"},
    {clNavy, "Navy"},
    {clPurple, "Purple"},
    {clTeal, "Teal"},
    {clGray, "Gray"},
    {clSilver, "Silver"},
    {clRed, "Red"},
    {clLime, "Lime"},
    {clYellow, "Yellow"},
    {clBlue, "Blue"},
    {clFuchsia, "Fuchsia"},
    {clAqua, "Aqua"},
    {clWhite, "White"},
}};

// The order is a code that the constructor writes and Chosen() reads: an index of 2 or more means
// bold, an odd index italic. Reordering the names means changing both.
constexpr std::array<const char*, 4> kStyles = {"Regular", "Italic", "Bold", "Bold Italic"};
// Suggestions only: the size box is editable and takes other whole sizes up to kMaxPoints.
constexpr std::array<int, 16> kSizes = {8,  9,  10, 11, 12, 14, 16, 18,
                                        20, 22, 24, 26, 28, 36, 48, 72};
// The largest size that the chooser accepts, in points.
constexpr int kMaxPoints = 1638;

QPixmap Swatch(TColor color) {
  QPixmap pixmap(24, 12);
  pixmap.fill(ToQColor(color));
  return pixmap;
}

// Alt and a letter is a label's shortcut or nothing: a list never takes it
// as the first letter of an item to pick (Alt+O would pick Olive in the
// colour list), nor an editable list as text. The shortcuts are handled
// before a key reaches the control. AltGr is no Alt here: its characters are
// still typed.
class TAltLetterFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      const Qt::KeyboardModifiers m = key->modifiers();
      // Keys without text pass, so Alt with an arrow key still reaches the list. Returning true
      // ends the event here.
      if ((m & Qt::AltModifier) && !(m & Qt::ControlModifier) && !key->text().isEmpty()) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

class TFontDialogWindow : public QDialog {
 public:
  TFontDialogWindow(const TFont& font, QWidget* owner);

  // The font as chosen, by the rules of TFontDialog.
  TFont Chosen() const;

 protected:
  // Accept and reject both end here, which makes it the one place to hold the window open on bad
  // input.
  void done(int result) override;

 private:
  void FaceChanged();
  void FillScripts(TFontCharset keep);
  void UpdateSample();
  bool SizeOk(int* points) const;

  // The font as it was on opening. Chosen() starts from a copy, so whatever the user did not
  // choose keeps its old value.
  const TFont start_;
  QComboBox* face_;
  QComboBox* style_;
  QComboBox* size_;
  QCheckBox* strikeOut_;
  QCheckBox* underline_;
  QComboBox* color_;
  QComboBox* script_;
  TImage* sample_;
  // Both flags are set only by the lists' activated signal, which Qt sends for a user's choice and
  // not for setCurrentIndex. Filling the lists in code therefore never counts as a pick.
  bool scriptPicked_ = false;
  bool colorPicked_ = false;
};

// Fills the controls first and connects their signals last, so that the filling does not run
// handlers on a half-built window. The face must be in its box before FillScripts reads it.
TFontDialogWindow::TFontDialogWindow(const TFont& font, QWidget* owner)
    : QDialog(owner), start_(font) {
  setObjectName("fontDialog");
  setWindowTitle("Font");
  setWindowModality(Qt::ApplicationModal);

  face_ = NewControl<QComboBox>("faceBox", this);
  face_->setEditable(true);
  face_->setInsertPolicy(QComboBox::NoInsert);
  // The list's item of the atlas font's face, found by the one rule for
  // names without regard to case.
  int faceItem = -1;
  for (const std::string& family : InstalledFamilies()) {
    if (faceItem < 0 && SameIgnoringCase(family, font.Name())) faceItem = face_->count();
    face_->addItem(ToQString(family));
  }
  // Selecting an item overwrites the edit text, and -1 clears it, so the font's own name is
  // written afterwards. It thus shows as spelled in the font, even if no such family is installed.
  face_->setCurrentIndex(faceItem);
  face_->setEditText(ToQString(font.Name()));

  style_ = NewControl<QComboBox>("styleBox", this);
  for (const char* style : kStyles) style_->addItem(style);
  // Bold and italic give 2 + 1 = 3, the index of "Bold Italic".
  style_->setCurrentIndex(((font.Style & fsBold) ? 2 : 0) + ((font.Style & fsItalic) ? 1 : 0));

  size_ = NewControl<QComboBox>("sizeBox", this);
  size_->setEditable(true);
  size_->setInsertPolicy(QComboBox::NoInsert);
  // The validator keeps letters and signs out while typing, but an empty box or a 0 can still
  // stand there; SizeOk decides on those.
  size_->setValidator(new QIntValidator(0, kMaxPoints, size_));
  for (int points : kSizes) size_->addItem(QString::number(points));
  // Adding items to an empty list selects the first one; this undoes it before the real size is
  // written.
  size_->setCurrentIndex(-1);
  size_->setEditText(QString::number(std::abs(font.Size())));

  strikeOut_ = NewControl<QCheckBox>("strikeOutBox", this, "Stri&keout");
  strikeOut_->setChecked(font.Style & fsStrikeOut);
  underline_ = NewControl<QCheckBox>("underlineBox", this, "&Underline");
  underline_->setChecked(font.Style & fsUnderline);

  color_ = NewControl<QComboBox>("colorBox", this);
  for (const auto& [value, name] : kColors) color_->addItem(Swatch(value), name, value);
  // Item data holds plain RGB, so a system colour is resolved before the search. A colour outside
  // the 16 gets an extra item at the end, which lets the list show it.
  int colorIndex = color_->findData(ColorToRGB(font.Color));
  if (colorIndex < 0) {
    color_->addItem(Swatch(font.Color), "Custom", ColorToRGB(font.Color));
    colorIndex = color_->count() - 1;
  }
  color_->setCurrentIndex(colorIndex);

  script_ = NewControl<QComboBox>("scriptBox", this);

  sample_ = NewControl<TImage>("sample", this);
  sample_->setFixedSize(240, 64);

  auto* effects = new QGroupBox("Effects", this);
  auto* effectsLayout = new QVBoxLayout(effects);
  // The boxes were built on the window; adding them to this layout makes them children of the
  // group.
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  // A label shows its "&" as a shortcut mark only when it has a buddy.
  auto* colorLabel = new QLabel("&Color:", effects);
  colorLabel->setBuddy(color_);
  effectsLayout->addWidget(colorLabel);
  effectsLayout->addWidget(color_);

  auto* sampleBox = new QGroupBox("Sample", this);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleLayout->addWidget(sample_, 0, Qt::AlignCenter);

  auto* buttons = NewControl<QDialogButtonBox>("buttons", this,
                                               QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  const auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("&Font:", face_), 0, 0);
  grid->addWidget(label("Font st&yle:", style_), 0, 1);
  grid->addWidget(label("&Size:", size_), 0, 2);
  grid->addWidget(face_, 1, 0);
  grid->addWidget(style_, 1, 1);
  grid->addWidget(size_, 1, 2);
  grid->addWidget(effects, 2, 0);
  grid->addWidget(sampleBox, 2, 1, 1, 2);
  grid->addWidget(label("Sc&ript:", script_), 3, 1);
  grid->addWidget(script_, 4, 1, 1, 2);
  grid->addWidget(buttons, 5, 0, 1, 3);

  FillScripts(font.Charset == DEFAULT_CHARSET ? ANSI_CHARSET : font.Charset);
  if (font.Charset == DEFAULT_CHARSET) {
    // The default set stands for the system's code page: show its script.
    const int systemCodePage = CodePageOfCharset(DEFAULT_CHARSET);
    // Selecting by code does not set scriptPicked_, so with the same face Chosen() still returns
    // DEFAULT_CHARSET. If no listed script has the system's code page, the choice made by
    // FillScripts stays.
    for (int i = 0; i < script_->count(); ++i) {
      if (CodePageOfCharset(script_->itemData(i).toInt()) == systemCodePage) {
        script_->setCurrentIndex(i);
        break;
      }
    }
  }
  UpdateSample();

  auto* altLetters = new TAltLetterFilter(this);
  for (QComboBox* box : {face_, style_, size_, color_, script_}) {
    box->installEventFilter(altLetters);
    // The line edit of an editable list is a widget with events of its own, so it needs the filter
    // too.
    if (box->lineEdit() != nullptr) box->lineEdit()->installEventFilter(altLetters);
  }

  // For the two editable boxes editTextChanged covers typing as well as picking an item.
  connect(face_, &QComboBox::editTextChanged, this, [this] { FaceChanged(); });
  connect(style_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
  connect(size_, &QComboBox::editTextChanged, this, [this] { UpdateSample(); });
  connect(strikeOut_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  // activated also fires when the item already shown is picked again, so that counts as a choice
  // of colour.
  connect(color_, &QComboBox::activated, this, [this] {
    colorPicked_ = true;
    UpdateSample();
  });
  connect(script_, &QComboBox::activated, this, [this] {
    scriptPicked_ = true;
    UpdateSample();
  });
}

// Hands over the script now shown, so it survives the change if the new face covers it too.
void TFontDialogWindow::FaceChanged() {
  FillScripts(static_cast<TFontCharset>(script_->currentData().toInt()));
  UpdateSample();
}

void TFontDialogWindow::FillScripts(TFontCharset keep) {
  script_->clear();
  for (TFontCharset charset : ScriptsOfFace(FromQString(face_->currentText()))) {
    script_->addItem(ScriptName(charset), charset);
  }
  // A script that the face lacks gives way to the first in the list. With an empty list the index
  // stays at -1.
  const int index = script_->findData(keep);
  script_->setCurrentIndex(index >= 0 ? index : 0);
}

// Writes *points only on success. Text that is empty or no whole number fails in toInt, and 0 or
// 1639 fails the range check.
bool TFontDialogWindow::SizeOk(int* points) const {
  bool ok = false;
  const int value = size_->currentText().toInt(&ok);
  if (!ok || value < 1 || value > kMaxPoints) return false;
  *points = value;
  return true;
}

TFont TFontDialogWindow::Chosen() const {
  TFont font = start_;
  const std::string face = FromQString(face_->currentText());
  const bool otherFace = !SameIgnoringCase(face, start_.Name());
  // The atlas font keeps at most kMaxNameLength bytes of a name.
  font.SetName(WholeCharacters(face, TFont::kMaxNameLength));
  int points = 0;
  // A size that is not valid leaves the start font's size in place.
  if (SizeOk(&points)) font.SetSize(points);
  TFontStyles style = 0;
  if (style_->currentIndex() >= 2) style |= fsBold;
  if (style_->currentIndex() % 2 == 1) style |= fsItalic;
  if (underline_->isChecked()) style |= fsUnderline;
  if (strikeOut_->isChecked()) style |= fsStrikeOut;
  font.Style = style;
  // With the face unchanged and no script picked, the original set is kept, whatever the list
  // shows. A face that covers no listed script gets the default set.
  if (otherFace || scriptPicked_) {
    font.Charset = script_->count() > 0 ? static_cast<TFontCharset>(script_->currentData().toInt())
                                        : DEFAULT_CHARSET;
  }
  // Without a pick a system colour stays a system colour, instead of being fixed to the RGB value
  // that the list holds for it.
  if (colorPicked_) font.Color = static_cast<TColor>(color_->currentData().toUInt());
  return font;
}

// Returning without the base call keeps the window open after the warning, with the input as it
// was. Cancel skips the checks.
void TFontDialogWindow::done(int result) {
  if (result == QDialog::Accepted) {
    int points = 0;
    if (face_->currentText().isEmpty()) {
      QMessageBox::warning(this, windowTitle(), "Choose a font from the list of fonts.");
      return;
    }
    if (!SizeOk(&points)) {
      QMessageBox::warning(this, windowTitle(),
                           QString("Size must be between 1 and %1 points.").arg(kMaxPoints));
      return;
    }
  }
  QDialog::done(result);
}

void TFontDialogWindow::UpdateSample() {
  TBitmap& bitmap = sample_->Picture.Bitmap;
  TCanvas& canvas = bitmap.Canvas();
  // The colour shown is the list's even before a pick, as the chooser shows it.
  const auto color = static_cast<TColor>(color_->currentData().toUInt());
  canvas.Brush.Color = SampleBackground(color);
  // One bitmap pixel per device pixel, over the whole frame at any scale.
  const qreal ratio = sample_->devicePixelRatioF();
  // At a scale of 1.5 the 240 by 64 frame needs a bitmap of 360 by 96.
  bitmap.SetSize(qCeil(sample_->width() * ratio), qCeil(sample_->height() * ratio));
  // Clears the old sample before the checks below, so an empty face or a bad size shows a blank
  // frame, not outdated letters.
  canvas.FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
  int points = 0;
  if (face_->currentText().isEmpty() || !SizeOk(&points)) return;
  try {
    canvas.Font = Chosen();
    canvas.Font.Color = color;
    const std::string text = SampleText(canvas.Font.Charset);
    const TSize extent = canvas.TextExtent(text);
    // Text larger than the bitmap gets a negative origin and is cut evenly on both sides: 300 wide
    // in 240 starts at -30.
    canvas.TextOut((bitmap.Width() - extent.cx) / 2, (bitmap.Height() - extent.cy) / 2, text);
  } catch (const Exception&) {
    // A face that cannot be drawn leaves the sample empty; OK still takes it.
  }
}

}  // namespace

// Gathers the code pages first to ask about the face in a single call, then walks the table again,
// which keeps its order and lists each set whose code page is covered. Sets without a script name
// are left out of both passes.
std::vector<TFontCharset> ScriptsOfFace(const std::string& faceName) {
  std::vector<int> codePages;
  for (const TCharsetFacts& facts : CharsetFacts()) {
    if (facts.Script != nullptr) codePages.push_back(facts.CodePage);
  }
  const std::vector<int> covered = CodePagesCovered(faceName, codePages);
  std::vector<TFontCharset> scripts;
  for (const TCharsetFacts& facts : CharsetFacts()) {
    if (facts.Script != nullptr && std::ranges::find(covered, facts.CodePage) != covered.end()) {
      scripts.push_back(facts.Charset);
    }
  }
  return scripts;
}

const char* ScriptName(TFontCharset charset) {
  const TCharsetFacts* facts = FactsOfCharset(charset);
  return facts != nullptr && facts->Script != nullptr ? facts->Script : "Default";
}

bool TFontDialog::Execute(QWidget* owner) {
  TFontDialogWindow dialog(Font, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The window is closed by now but still exists, so its controls can be read.
  Font = dialog.Chosen();
  return true;
}
