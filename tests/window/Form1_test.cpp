// The main window: start-up state, controls, the Redraw command and what a
// failed one leaves, the size boxes and the width box's key filter.

#include <fontconfig/fontconfig.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../ResidentMemory.h"
#include "ModalDriver.h"
#include "WindowFixture.h"
#include "platform/Font.h"

namespace {

TFont StartFont() {
  TFont font;
  font.SetSize(14);
  font.Color = clWhite;
  return font;
}

TEST_F(WindowTest, StartsWithTheDefaultAtlasBeforeItIsShown) {
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->GroupBox1->title().toStdString(), "MS Sans Serif");
  const TFont& font = form->FontDialog->Font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Height, -19);  // 14 points at 96 pixels per inch
  EXPECT_EQ(font.Color, clWhite);
  EXPECT_EQ(font.Style, 0u);
  EXPECT_EQ(font.Charset, DEFAULT_CHARSET);
  EXPECT_EQ(form->sBackColor->BrushColor(), clBlack);
  EXPECT_FALSE(form->cbShowRect->isChecked());
  EXPECT_EQ(form->cbWidth->Text(), "512");
  EXPECT_EQ(form->cbHeight->Text(), "256");
  EXPECT_EQ(form->cbWidth->currentIndex(), -1);
  EXPECT_EQ(form->cbHeight->currentIndex(), -1);

  // The atlas is exactly the layout and paint of that font, white on black,
  // without frames, and the table holds its layout; entry 0 stays zero.
  const Atlas expected = ReferenceAtlas(512, 256, StartFont(), clBlack, false);
  EXPECT_TRUE(SamePixels(Current(), expected));
  EXPECT_TRUE(SameTable(CharSizes, expected.table));
  EXPECT_GT(CharSizes[1].H, 1u);
  const TCharSize zero{};
  EXPECT_EQ(std::memcmp(&CharSizes[0], &zero, sizeof zero), 0);
  EXPECT_EQ(Pixel(511, 255), 0u);
}

TEST_F(WindowTest, HasItsControlsTextsAndPlaces) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Glyphloom by Quorrel https://glyphloom.example/");
  struct Place {
    QWidget* widget;
    QRect geometry;
    const char* text;
  };
  const Place places[] = {
      {form->Button1, {8, 16, 75, 25}, "Font"},
      {form->Button2, {8, 80, 75, 25}, "Redraw"},
      {form->Button3, {344, 16, 75, 25}, "Save as ..."},
      {form->cbShowRect, {192, 72, 81, 17}, "ShowRect"},
      {form->cbWidth, {192, 16, 145, 21}, nullptr},
      {form->cbHeight, {192, 40, 145, 21}, nullptr},
      {form->sBackColor, {8, 48, 73, 25}, nullptr},
      {form->Memo1, {424, 8, 369, 105}, nullptr},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->parentWidget(), form->GroupBox1);
    EXPECT_EQ(p.widget->geometry(), p.geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(p.widget)) {
      EXPECT_EQ(button->text().toStdString(), p.text);
    }
  }
  EXPECT_EQ(form->Label1->text().toStdString(), "Width");
  EXPECT_EQ(form->Label1->pos(), QPoint(152, 24));
  EXPECT_EQ(form->Label2->text().toStdString(), "Height");
  EXPECT_EQ(form->Label2->pos(), QPoint(152, 48));
  EXPECT_EQ(form->sBackColor->toolTip().toStdString(), "Background");

  const QStringList items = {"64", "128", "256", "512", "1024", "2048", "4096"};
  for (TComboBox* box : {form->cbWidth, form->cbHeight}) {
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    EXPECT_EQ(shown, items);
  }
  EXPECT_EQ(form->Memo1->toPlainText().toStdString(),
            ".crd file format\n"
            "  TCharSize = packed record\n"
            "    X,Y : Cardinal; //Pixel coordinates\n"
            "    W,H : Cardinal; //Width and height in pixels\n"
            "    TX1,TY1,TX2,TY2 : Single; //texture coordinates\n"
            "  end;\n"
            "  TCharSizeArr = array[0..255] of TCharSize;");
  EXPECT_TRUE(form->Memo1->isReadOnly());

  // The group box spans the top, the panel the rest, the image the panel
  // inside its two bevels.
  form->resize(801, 649);
  form->show();
  QApplication::processEvents();
  EXPECT_EQ(form->GroupBox1->geometry(), QRect(0, 0, 801, 121));
  EXPECT_EQ(form->Panel1->geometry(), QRect(0, 121, 801, 528));
  EXPECT_EQ(QRect(form->Image->mapTo(form->Panel1, QPoint(0, 0)), form->Image->size()),
            QRect(2, 2, 797, 524));
}

// Where the window fits its screen it keeps its stored place and size;
// otherwise it is moved and, where needed, shrunk into the available area.
// Also run on a screen of 800 x 600 logical pixels.
TEST_F(WindowTest, FirstShownTheWindowFitsTheScreen) {
  const QRect stored(192, 107, 801, 649);
  form->show();
  QApplication::processEvents();
  const QRect area = form->screen()->availableGeometry();
  const QSize frame = form->frameGeometry().size() - form->size();
  EXPECT_TRUE(area.contains(form->frameGeometry()))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
      << form->frameGeometry().width() << "x" << form->frameGeometry().height();
  EXPECT_EQ(form->size(), stored.size().boundedTo(area.size() - frame));
  if (area.contains(QRect(stored.topLeft(), stored.size() + frame))) {
    EXPECT_EQ(form->frameGeometry().topLeft(), stored.topLeft());
  }
}

TEST_F(WindowTest, TabCyclesThroughTheControlsInOrder) {
  ShowActive();
  form->Button1->setFocus();
  const QWidget* expected[] = {form->cbWidth,    form->cbHeight, form->Button2, form->Button3,
                               form->cbShowRect, form->Memo1,    form->Button1};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next)
        << "after Tab: " << QApplication::focusWidget()->objectName().toStdString();
  }
}

TEST_F(WindowTest, EnterPressesAFocusedButtonAsSpaceDoes) {
  ShowActive();
  ModalDriver closer([](QWidget* w) { w->close(); });  // the choosers and the save dialog
  for (QPushButton* button : {form->Button1, form->Button2, form->Button3}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      button->setFocus();
      QSignalSpy clicks(button, &QPushButton::clicked);
      QTest::keyClick(button, key);
      EXPECT_EQ(clicks.count(), 1) << button->objectName().toStdString() << " key " << key;
    }
  }
}

void TurnWheel(QWidget* target) {
  const QPointF at = QRectF(target->rect()).center();
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

TEST_F(WindowTest, TheWheelTurnsOnlyTheSizeBoxThatHasTheFocus) {
  ShowActive();
  for (TComboBox* box : {form->cbWidth, form->cbHeight}) {
    const std::string text = box->Text();
    form->Button2->setFocus();
    EXPECT_FALSE(Redraws([&] { TurnWheel(box); })) << box->objectName().toStdString();
    EXPECT_EQ(box->Text(), text);
    EXPECT_EQ(QApplication::focusWidget(), form->Button2);

    box->setFocus();
    EXPECT_TRUE(Redraws([&] { TurnWheel(box); })) << box->objectName().toStdString();
    EXPECT_NE(box->Text(), text);
  }
}

TEST_F(WindowTest, TheOpenListShowsTheItemOfTheBoxsText) {
  ShowActive();
  TComboBox* box = form->cbHeight;
  box->setCurrentIndex(box->findText("2048"));  // an earlier choice
  const struct {
    const char* text;
    int row;  // -1: no item is current
  } cases[] = {{"64", 0}, {"4096", 6}, {"300", -1}, {"2048", 5}};
  for (const auto& c : cases) {
    box->SetText(c.text);
    box->showPopup();
    EXPECT_EQ(box->view()->currentIndex().row(), c.row) << c.text;
    box->hidePopup();
    EXPECT_EQ(box->Text(), c.text);
  }
}

TEST_F(WindowTest, TheMemoShowsACaretWhenItHasTheFocus) {
  ShowActive();
  QApplication::setCursorFlashTime(0);  // a caret that does not blink
  form->Button1->setFocus();
  const QImage without = form->Memo1->grab().toImage();
  form->Memo1->setFocus();
  const QImage with = form->Memo1->grab().toImage();
  EXPECT_NE(with, without);
  EXPECT_TRUE(form->Memo1->isReadOnly());
}

TEST_F(WindowTest, ChoosingAnItemFromTheWidthListRedraws) {
  ShowActive();
  TComboBox* box = form->cbWidth;
  box->showPopup();
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QModelIndex item = view->model()->index(4, 0);  // "1024"
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
  EXPECT_EQ(box->Text(), "1024");
  EXPECT_EQ(Bitmap().Width(), 1024);
  EXPECT_TRUE(SameTable(CharSizes, ReferenceAtlas(1024, 256, StartFont(), clBlack, false).table));

  // Choosing the item that is already shown changes no text, yet redraws.
  EXPECT_TRUE(Redraws([&] {
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
  }));
  EXPECT_EQ(box->Text(), "1024");
}

// Counts the presses of one key that reach a widget.
class KeyPressCounter : public QObject {
 public:
  explicit KeyPressCounter(int key) : key_(key) {}
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) {
      ++presses;
    }
    return false;
  }

 private:
  int key_;
};

TEST_F(WindowTest, WidthBoxTakesOnlyDigitsFromTheKeyboard) {
  ShowActive();
  QApplication::clipboard()->setText("9");
  enum Cursor { kEnd, kHome, kAll };
  struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Cursor cursor;  // where the cursor stands, or the whole text selected
    const char* textAfter;
  };
  const KeyCase cases[] = {
      {"letter", Qt::Key_A, Qt::NoModifier, kEnd, "512"},
      {"minus", Qt::Key_Minus, Qt::NoModifier, kEnd, "512"},
      {"plus", Qt::Key_Plus, Qt::NoModifier, kEnd, "512"},
      {"space", Qt::Key_Space, Qt::NoModifier, kEnd, "512"},
      {"backspace", Qt::Key_Backspace, Qt::NoModifier, kEnd, "512"},
      {"enter", Qt::Key_Return, Qt::NoModifier, kEnd, "512"},
      {"escape", Qt::Key_Escape, Qt::NoModifier, kEnd, "512"},
      {"paste shortcut", Qt::Key_V, Qt::ControlModifier, kEnd, "512"},
      {"cut shortcut", Qt::Key_X, Qt::ControlModifier, kAll, "512"},
      {"digit", Qt::Key_7, Qt::NoModifier, kEnd, "5127"},
      {"delete", Qt::Key_Delete, Qt::NoModifier, kHome, "12"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorBoxes boxes;
    form->cbWidth->SetText("512");
    form->cbWidth->setFocus();
    QLineEdit* edit = form->cbWidth->lineEdit();
    edit->deselect();
    switch (c.cursor) {
      case kEnd:
        edit->end(false);
        break;
      case kHome:
        edit->home(false);
        break;
      case kAll:
        edit->selectAll();
        break;
    }
    // A discarded key goes nowhere: not into the text and not on to the
    // window around the box, as a key the box leaves alone would.
    KeyPressCounter passedOn(c.key);
    form->GroupBox1->installEventFilter(&passedOn);
    const bool changes = std::string(c.textAfter) != "512";
    const bool redrew = Redraws([&] { QTest::keyClick(form->cbWidth, c.key, c.modifiers); });
    form->GroupBox1->removeEventFilter(&passedOn);
    EXPECT_EQ(form->cbWidth->Text(), c.textAfter);
    EXPECT_EQ(redrew, changes);
    EXPECT_EQ(passedOn.presses, 0);
    EXPECT_TRUE(boxes.texts.empty());
  }
}

// The height box has no filter: Enter and Escape, which the width box
// discards, are passed on by it. This is what makes the check above able to
// see a discarded key.
TEST_F(WindowTest, HeightBoxPassesOnTheKeysItDoesNotUse) {
  ShowActive();
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    form->cbHeight->setFocus();
    KeyPressCounter passedOn(key);
    form->GroupBox1->installEventFilter(&passedOn);
    QTest::keyClick(form->cbHeight, key);
    form->GroupBox1->removeEventFilter(&passedOn);
    EXPECT_EQ(passedOn.presses, 1);
  }
}

TEST_F(WindowTest, ArrowKeysStillMoveInTheWidthBox) {
  ShowActive();
  form->cbWidth->setFocus();
  form->cbWidth->lineEdit()->end(false);
  QTest::keyClick(form->cbWidth, Qt::Key_Left);
  QTest::keyClick(form->cbWidth, Qt::Key_8);
  EXPECT_EQ(form->cbWidth->Text(), "5182");
  EXPECT_EQ(Bitmap().Width(), 5182);
}

TEST_F(WindowTest, HeightBoxTakesAnyTextAndReportsEachInvalidOne) {
  ShowActive();
  ErrorBoxes boxes;
  form->cbHeight->setFocus();
  form->cbHeight->lineEdit()->end(false);
  QTest::keyClicks(form->cbHeight, "a-");
  QTest::keyClick(form->cbHeight, Qt::Key_Backspace);
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.texts[0], "'256a' is not a valid integer value.");
  EXPECT_EQ(boxes.texts[1], "'256a-' is not a valid integer value.");
  EXPECT_EQ(boxes.texts[2], "'256a' is not a valid integer value.");
  EXPECT_TRUE(Redraws([&] { QTest::keyClick(form->cbHeight, Qt::Key_Backspace); }));
  EXPECT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(Bitmap().Height(), 256);
}

// Each size text through the width box: the width it gives, or the message of
// the error box.
TEST_F(WindowTest, SizeTextsConvertByTheIntegerRule) {
  struct TextCase {
    const char* text;
    int width;  // when no error
    const char* error;
  };
  const TextCase cases[] = {
      {" 256", 256, nullptr},
      {"256 ", 0, "'256 ' is not a valid integer value."},
      {"$100", 256, nullptr},
      {"0x100", 256, nullptr},
      {"x100", 256, nullptr},
      {"+256", 256, nullptr},
      {"-$10", 0, "'-$10' is not a valid integer value."},
      {"+0x10", 0, "'+0x10' is not a valid integer value."},
      // Converts; the bitmap then cannot be that wide.
      {"2147483647", 0, "Out of system resources."},
      {"2147483648", 0, "'2147483648' is not a valid integer value."},
      {"0", 0, "Invalid floating point operation."},
      {"-0", 0, "Invalid floating point operation."},
      {"", 0, "'' is not a valid integer value."},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    form->cbWidth->SetText("512");
    ErrorBoxes boxes;
    form->cbWidth->SetText(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(boxes.texts.empty());
      EXPECT_EQ(Bitmap().Width(), c.width);
    } else {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], c.error);
    }
  }
}

TEST_F(WindowTest, ErrorBoxHasTheTitleAStopIconAndOneButton) {
  ErrorBoxes boxes;
  form->cbWidth->SetText("abc");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "'abc' is not a valid integer value.");
  EXPECT_EQ(boxes.captions[0], "Glyphloom");
  EXPECT_EQ(boxes.icons[0], QMessageBox::Critical);
  EXPECT_EQ(boxes.buttons[0], 1);
}

TEST_F(WindowTest, FailedWidthTextChangesOnlyTheCaption) {
  const Atlas before = Current();
  form->GroupBox1->setTitle("stale");
  ErrorBoxes boxes;
  form->cbWidth->SetText("");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(form->GroupBox1->title().toStdString(), "MS Sans Serif");
  EXPECT_TRUE(SamePixels(Current(), before));
  EXPECT_TRUE(SameTable(CharSizes, before.table));
}

TEST_F(WindowTest, FailedHeightTextLeavesTheNewWidthAndTheOldTable) {
  form->sBackColor->SetBrushColor(clRed);
  form->Button2->click();
  const Atlas before = Current();
  ErrorBoxes boxes;
  form->cbHeight->SetText("abc");
  form->cbWidth->SetText("1024");
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "'abc' is not a valid integer value.");
  EXPECT_EQ(boxes.texts[1], "'abc' is not a valid integer value.");
  ASSERT_EQ(Bitmap().Width(), 1024);
  ASSERT_EQ(Bitmap().Height(), 256);
  EXPECT_TRUE(SameTable(CharSizes, before.table));
  // The old pixels at the left, the new columns in the previous background.
  for (int y = 0; y < 256; y += 5) {
    for (int x = 0; x < 1024; x += 3) {
      const std::uint32_t expected = x < 512 ? before.pixels[y * 512 + x] & 0xFFFFFF : 0xFF0000u;
      ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(WindowTest, ZeroWidthFailsAndALaterWidthRedrawsNormally) {
  const Atlas before = Current();
  ErrorBoxes boxes;
  form->cbWidth->SetText("0");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Invalid floating point operation.");
  EXPECT_EQ(Bitmap().Width(), 0);
  // Entry 1 was being written; the others keep the previous layout.
  EXPECT_EQ(std::memcmp(&CharSizes[2], &before.table[2], sizeof(TCharSize) * 254), 0);

  form->cbWidth->SetText("512");
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(SamePixels(Current(), before));
  EXPECT_TRUE(SameTable(CharSizes, before.table));
}

TEST_F(WindowTest, SizeBeyondMemoryIsReportedAndTheBitmapKeepsItsSize) {
  ErrorBoxes boxes;
  // A width that cannot be held: nothing of the atlas changes.
  const Atlas before = Current();
  form->cbWidth->SetText("2147483647");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Out of system resources.");
  EXPECT_TRUE(SamePixels(Current(), before));
  EXPECT_TRUE(SameTable(CharSizes, before.table));
  boxes.texts.clear();

  // A height that cannot be held after a width that can.
  form->cbWidth->SetText("100000");
  ASSERT_TRUE(boxes.texts.empty());
  ASSERT_EQ(Bitmap().Width(), 100000);
  form->cbHeight->SetText("100000");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Out of system resources.");
  EXPECT_EQ(Bitmap().Width(), 100000);
  EXPECT_EQ(Bitmap().Height(), 256);
  form->cbWidth->SetText("512");  // frees the wide bitmap before the next test
}

// Sizes whose image file would pass 4 GiB: refused at once, also where the
// machine could hold them, and nothing of the atlas changes.
TEST_F(WindowTest, SizeWhoseImageCannotBeSavedIsRefusedWithoutTakingMemory) {
  const struct {
    TComboBox* TForm1::*box;
    const char* text;
  } cases[] = {
      {&TForm1::cbWidth, "5129999"},    // End, then 9999 after 512
      {&TForm1::cbHeight, "16777216"},  // 512 x 16777216: 32 GiB
  };
  for (const auto& c : cases) {
    const Atlas before = Current();
    const long resident = ResidentKilobytes();
    ErrorBoxes boxes;
    (form->*c.box)->SetText(c.text);
    ASSERT_EQ(boxes.texts.size(), 1u) << c.text;
    EXPECT_EQ(boxes.texts[0], "Out of system resources.");
    EXPECT_LT(ResidentKilobytes() - resident, 20 * 1024) << c.text;
    EXPECT_TRUE(SamePixels(Current(), before)) << c.text;
    EXPECT_TRUE(SameTable(CharSizes, before.table)) << c.text;
    (form->*c.box)->SetText(c.box == &TForm1::cbWidth ? "512" : "256");
  }
}

TEST_F(WindowTest, ShowRectTogglesFramesByMouseAndBySpace) {
  ShowActive();
  const Atlas plain = ReferenceAtlas(512, 256, StartFont(), clBlack, false);
  const Atlas framed = ReferenceAtlas(512, 256, StartFont(), clBlack, true);
  ASSERT_FALSE(SamePixels(plain, framed));

  QTest::mouseClick(form->cbShowRect, Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(form->cbShowRect->isChecked());
  EXPECT_TRUE(SamePixels(Current(), framed));
  EXPECT_TRUE(SameTable(CharSizes, plain.table));

  form->cbShowRect->setFocus();
  QTest::keyClick(form->cbShowRect, Qt::Key_Space);
  EXPECT_FALSE(form->cbShowRect->isChecked());
  EXPECT_TRUE(SamePixels(Current(), plain));
}

TEST_F(WindowTest, RedrawButtonRedrawsWithNothingChanged) {
  EXPECT_TRUE(Redraws([&] { QTest::mouseClick(form->Button2, Qt::LeftButton); }));
}

TEST_F(WindowTest, ClosingTheWindowAsksNothing) {
  ShowActive();
  ModalDriver anyModal([](QWidget* w) { w->close(); });
  EXPECT_TRUE(form->close());
  EXPECT_EQ(anyModal.Seen(), 0);
}

// The memo shows all seven of its lines inside its 369 x 105, each on one
// line, none cut at the bottom or the right.
TEST_F(WindowTest, TheMemoShowsAllSevenLinesWhole) {
  form->show();
  QApplication::processEvents();
  QPlainTextEdit* memo = form->Memo1;
  ASSERT_EQ(memo->size(), QSize(369, 105));
  ASSERT_EQ(memo->blockCount(), 7);
  const QRect view = memo->viewport()->rect();
  QTextBlock block = memo->document()->firstBlock();
  for (int line = 1; block.isValid(); ++line, block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_EQ(block.layout()->lineCount(), 1) << "line " << line << " wraps";
    // The caret at the line's start covers the line's height.
    const QRect shown = memo->cursorRect(QTextCursor(block));
    EXPECT_LE(shown.bottom(), view.bottom()) << "line " << line << " is cut at the bottom";
    EXPECT_LE(block.layout()->lineAt(0).naturalTextWidth() + shown.left(), view.width())
        << "line " << line << " is cut at the right";
  }
}

// A pixel face asked for at a size it has no strike of is drawn at its
// nearest strike, and the group box says the size drawn. The system's
// configuration rejects bitmap fonts, so the window reads one that lists the
// X11 pixel fonts (xfonts-base) alone.
TEST_F(WindowTest, TheCaptionSaysTheStrikeDrawnWhereItIsNotTheSizeAsked) {
  if (!std::filesystem::exists("/usr/share/fonts/X11/misc/12x24.pcf.gz")) {
    GTEST_SKIP() << "xfonts-base is not installed";
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("glyphloom-strike-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                       "<dir>/usr/share/fonts/X11/misc</dir>\n<cachedir>"
                                    << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
  ASSERT_EQ(::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1), 0);
  ASSERT_TRUE(FcInitReinitialize());
  struct TRestore {
    std::filesystem::path dir;
    ~TRestore() {
      ::unsetenv("FONTCONFIG_FILE");
      FcInitReinitialize();
      std::filesystem::remove_all(dir);
    }
  } restore{dir};

  struct {
    int height;
    const char* caption;
  } cases[] = {{-30, "Fixed (24 px strike, 30 px asked)"},
               {-24, "Fixed"},
               {-22, "Fixed (20 px strike, 22 px asked)"},
               {-20, "Fixed"}};
  for (const auto& c : cases) {
    form->FontDialog->Font.SetName("Fixed");
    form->FontDialog->Font.Height = c.height;
    form->Button2Click(form->Button2);
    EXPECT_EQ(form->GroupBox1->title().toStdString(), c.caption) << c.height;
  }
}

}  // namespace
