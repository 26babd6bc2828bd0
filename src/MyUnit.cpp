#include "MyUnit.h"

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <string>

#include "atlas/AtlasPaint.h"
#include "export/AtlasFiles.h"
#include "platform/Bitmap.h"
#include "platform/RunTime.h"
#include "platform/TextEngine.h"
#include "widgets/Application.h"
#include "widgets/Controls.h"
#include "widgets/MessageBox.h"
#include "widgets/Qt.h"

TForm1* Form1 = nullptr;

namespace {

// The cell table file's record, as a reference beside the controls.
constexpr const char* kMemoLines[] = {
    ".crd file format",
    "  TCharSize = packed record",
    "    X,Y : Cardinal; //Pixel coordinates",
    "    W,H : Cardinal; //Width and height in pixels",
    "    TX1,TY1,TX2,TY2 : Single; //texture coordinates",
    "  end;",
    "  TCharSizeArr = array[0..255] of TCharSize;",
};

// The image control's laid-out size: the panel's client area inside its
// bevels in a window of its stored size.
constexpr int kImageWidth = 797, kImageHeight = 524;

constexpr const char* kSizeItems[] = {"64", "128", "256", "512", "1024", "2048", "4096"};

// A handler as a Qt slot: whatever escapes it goes to the error box, never
// into Qt's event loop.
template <class F>
auto Guarded(F handler) {
  return [handler](auto&&... args) {
    Application->Guard([&] { handler(std::forward<decltype(args)>(args)...); });
  };
}

// The same for a Qt signal whose arguments the handler does not take.
template <class F>
auto GuardedSlot(F handler) {
  return [handler] { Application->Guard(handler); };
}

// Group box and label texts show "&" as it is, not as a mnemonic.
QString PlainCaption(const std::string& text) {
  return ToQString(text).replace("&", "&&");
}

// The memo's font: the window's, one pixel smaller at a time where its
// lines would not all fit inside the memo's laid-out size (the font that
// stands in for "MS Sans Serif" can have a taller line than it), so all
// seven lines show, none wrapped or cut at the bottom.
void FitMemoFont(TMemo* memo) {
  constexpr int kMargin = 2;  // between the frame and the text
  memo->document()->setDocumentMargin(kMargin);
  const int inset = 2 * (memo->frameWidth() + kMargin);
  const int height = memo->height() - inset;
  const int width = memo->width() - inset - 1;  // the caret's column
  QFont font = memo->font();
  for (int pixels = font.pixelSize(); pixels > 6; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const char* line : kMemoLines) widest = std::max(widest, metrics.horizontalAdvance(line));
    if (metrics.height() * static_cast<int>(std::size(kMemoLines)) <= height && widest <= width) {
      break;
    }
  }
  memo->setFont(font);
}

void SetSizeItems(TComboBox* box, const char* text) {
  for (const char* item : kSizeItems) box->addItem(item);
  box->setCurrentIndex(-1);  // no list item is current at start
  box->SetText(text);
}

}  // namespace

void RenderCharTable(TImage* image, TColor background, TCharSizeArr& table, bool showRect) {
  PaintCharTable(image->Picture.Bitmap, Form1->FontDialog->Font, background, table, showRect);
}

TForm1::TForm1(TForm1*& instance) {
  instance = this;

  // Laid out for 96 pixels per inch; Qt scales logical pixels to the screen.
  setWindowTitle(kFormCaption);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(palette);
  setAutoFillBackground(true);
  move(192, 107);
  resize(801, 649);  // the client area of an 809 x 676 window

  // Each control as name, parent, place (left, top, width, height; a label
  // at its natural size) and the arguments of its constructor.
  GroupBox1 = NewControl<TGroupBox>("GroupBox1", this, "GroupBox1");
  GroupBox1->setFixedHeight(121);
  Panel1 = NewControl<TPanel>("Panel1", this);
  Image = NewControl<TImage>("Image", Panel1);
  FontDialog = std::make_unique<TFontDialog>();
  FontDialog->Font.Color = clWindowText;

  Button1 = PlaceControl<TButton>("Button1", GroupBox1, {8, 16, 75, 25}, "Font");
  Label1 = PlaceControl<TLabel>("Label1", GroupBox1, {152, 24, 0, 0}, "Width");
  Label2 = PlaceControl<TLabel>("Label2", GroupBox1, {152, 48, 0, 0}, "Height");
  cbWidth = PlaceControl<TComboBox>("cbWidth", GroupBox1, {192, 16, 145, 21});
  SetSizeItems(cbWidth, kStartWidthText);
  cbHeight = PlaceControl<TComboBox>("cbHeight", GroupBox1, {192, 40, 145, 21});
  SetSizeItems(cbHeight, kStartHeightText);
  ColorDialog = std::make_unique<TColorDialog>();
  sBackColor = PlaceControl<TShape>("sBackColor", GroupBox1, {8, 48, 73, 25});
  sBackColor->setToolTip("Background");
  Button2 = PlaceControl<TButton>("Button2", GroupBox1, {8, 80, 75, 25}, "Redraw");
  Button3 = PlaceControl<TButton>("Button3", GroupBox1, {344, 16, 75, 25}, "Save as ...");
  SaveDialog = std::make_unique<TSaveDialog>();
  cbShowRect = PlaceControl<TCheckBox>("cbShowRect", GroupBox1, {192, 72, 81, 17}, "ShowRect");
  Memo1 = PlaceControl<TMemo>("Memo1", GroupBox1, {424, 8, 369, 105});
  Memo1->setReadOnly(true);
  // A caret shows where the focus is; the text stays read-only.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);
  Memo1->setFocusPolicy(Qt::StrongFocus);
  FitMemoFont(Memo1);
  for (const char* line : kMemoLines) Memo1->appendPlainText(line);
  Memo1->moveCursor(QTextCursor::Start);

  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(sBackColor),
                     static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
                     static_cast<QWidget*>(cbShowRect)}) {
    w->setCursor(Qt::PointingHandCursor);
  }

  // The group box spans the width at the top, the panel fills the rest, the
  // image fills the panel inside its bevels.
  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
  formLayout->addWidget(GroupBox1);
  formLayout->addWidget(Panel1, 1);
  // Where the window's client area is smaller than its laid-out size (a
  // small screen, a large scale), the image keeps its laid-out size and the
  // view inside the bevels scrolls; where it is larger, the image fills it.
  auto* panelLayout = new QVBoxLayout(Panel1);
  const int bevel = TPanel::kBorderWidth;
  panelLayout->setContentsMargins(bevel, bevel, bevel, bevel);
  auto* view = NewControl<QScrollArea>("atlasView", Panel1);
  view->setFrameShape(QFrame::NoFrame);
  view->setWidgetResizable(true);
  view->setFocusPolicy(Qt::NoFocus);  // not a stop of the tab order
  view->viewport()->setAutoFillBackground(false);
  Image->setMinimumSize(kImageWidth, kImageHeight);
  view->setWidget(Image);
  panelLayout->addWidget(view);

  // Font, the width box, the height box, Redraw, "Save as ...", the check box
  // and the memo.
  setTabOrder(Button1, cbWidth);
  setTabOrder(cbWidth, cbHeight);
  setTabOrder(cbHeight, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, cbShowRect);
  setTabOrder(cbShowRect, Memo1);

  connect(Button1, &QPushButton::clicked, this, GuardedSlot([this] { Button1Click(Button1); }));
  sBackColor->OnMouseDown =
      Guarded([this](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                     int y) { sBackColorMouseDown(sender, button, shift, x, y); });
  connect(Button2, &QPushButton::clicked, this, GuardedSlot([this] { Button2Click(Button2); }));
  OnCreate = Guarded([this](QObject* sender) { FormCreate(sender); });
  connect(Button3, &QPushButton::clicked, this, GuardedSlot([this] { Button3Click(Button3); }));
  cbWidth->OnChange = Guarded([this](QObject* sender) { cbWidthChange(sender); });
  cbHeight->OnChange = Guarded([this](QObject* sender) { cbWidthChange(sender); });
  cbWidth->OnKeyPress =
      Guarded([this](QObject* sender, char& key) { cbWidthKeyPress(sender, key); });
  connect(cbShowRect, &QCheckBox::toggled, this,
          GuardedSlot([this] { cbShowRectClick(cbShowRect); }));
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::Button1Click(QObject* Sender) {
  if (FontDialog->Execute(this)) Button2Click(Sender);
}

void TForm1::sBackColorMouseDown(QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                 int) {
  if (ColorDialog->Execute(this)) {
    sBackColor->SetBrushColor(ColorDialog->Color);
    Button2Click(Sender);
  }
}

void TForm1::Button2Click(QObject*) {
  GroupBox1->setTitle(PlainCaption(FontDialog->Font.Name()));
  TBitmap& bitmap = Image->Picture.Bitmap;
  bitmap.SetWidth(StrToInt(cbWidth->Text()));
  bitmap.SetHeight(StrToInt(cbHeight->Text()));
  const bool showRect = cbShowRect->isChecked();
  const TColor background = sBackColor->BrushColor();
  RenderCharTable(Image, background, CharSizes, showRect);
  // A fixed-size face drawn at another strike than the size asked: the
  // caption says the size drawn.
  const TStrike strike = bitmap.Canvas().SharedRealizedFont()->Strike();
  if (strike.Differs()) {
    GroupBox1->setTitle(PlainCaption(FontDialog->Font.Name() + " (" + IntToStr(strike.Used) +
                                     " px strike, " + IntToStr(strike.Asked) + " px asked)"));
  }
}

void TForm1::FormCreate(QObject* Sender) {
  FontDialog->Font.SetSize(kStartFontSize);
  FontDialog->Font.Color = kStartFontColor;
  sBackColor->SetBrushColor(kStartBackground);
  Button2Click(Sender);
}

void TForm1::Button3Click(QObject*) {
  SaveDialog->Filter = "*.bmp|*.bmp";
  SaveDialog->FileName =
      ProposedFileName(FontDialog->Font.Name(), cbWidth->Text(), cbHeight->Text());
  if (!SaveDialog->Execute(this)) return;
  const std::string name = ImageFileName(SaveDialog->FileName);
  if (FileExists(name) && MessageBoxYesNo(this, "Такой файл уже существует, заменить?",
                                          "Внимание, файл уже существует!") == IDNO) {
    return;
  }
  SaveAtlasFiles(Image->Picture.Bitmap, CharSizes, name);
}

void TForm1::cbWidthChange(QObject* Sender) {
  Button2Click(Sender);
}

void TForm1::cbWidthKeyPress(QObject*, char& Key) {
  const auto code = static_cast<unsigned char>(Key);
  if (code < '0' || code > '9') Key = 0;
}

void TForm1::cbShowRectClick(QObject* Sender) {
  Button2Click(Sender);
}
