// The font and colour choosers, opened from the window and driven while open.

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

#include "ModalDriver.h"
#include "WindowFixture.h"

namespace {

// Opens the font chooser with "Font", lets `act` work in it and then presses
// OK or Cancel. Returns whether the chooser was seen.
bool UseFontChooser(TForm1* form, const std::function<void(QDialog*)>& act, bool ok) {
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), "fontDialog");
    act(dialog);
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
    buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
  });
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  return driver.Seen() == 1;
}

QComboBox* Box(QDialog* dialog, const char* name) {
  return dialog->findChild<QComboBox*>(name);
}

TEST_F(WindowTest, FontChooserOkRedrawsEvenUnchangedAndCancelChangesNothing) {
  const TFont before = form->FontDialog->Font;
  EXPECT_TRUE(Redraws([&] {
    ASSERT_TRUE(UseFontChooser(
        form, [](QDialog*) {}, true));
  }));
  EXPECT_EQ(form->FontDialog->Font, before);

  EXPECT_FALSE(Redraws([&] {
    ASSERT_TRUE(UseFontChooser(
        form,
        [](QDialog* d) {
          Box(d, "faceBox")->setEditText("DejaVu Serif");
          Box(d, "sizeBox")->setEditText("30");
        },
        false));
  }));
  EXPECT_EQ(form->FontDialog->Font, before);
}

TEST_F(WindowTest, FontChooserOpensOnTheAtlasFont) {
  form->FontDialog->Font.Style = fsBold | fsUnderline;
  ASSERT_TRUE(UseFontChooser(
      form,
      [](QDialog* d) {
        EXPECT_EQ(Box(d, "faceBox")->currentText().toStdString(), "MS Sans Serif");
        EXPECT_EQ(Box(d, "sizeBox")->currentText().toStdString(), "14");
        EXPECT_EQ(Box(d, "styleBox")->currentText().toStdString(), "Bold");
        EXPECT_TRUE(d->findChild<QCheckBox*>("underlineBox")->isChecked());
        EXPECT_FALSE(d->findChild<QCheckBox*>("strikeOutBox")->isChecked());
        EXPECT_EQ(Box(d, "colorBox")->currentText().toStdString(), "White");
        EXPECT_GT(Box(d, "scriptBox")->count(), 0);
      },
      false));
}

// The colour list opens on the atlas colour, so a colour taken from it without
// a pick would mostly be the same value; a system colour shows which one the
// atlas font keeps: the list offers only plain colours.
TEST_F(WindowTest, TheAtlasColorChangesOnlyWhenAColorIsPicked) {
  struct ColorCase {
    const char* name;
    bool pick;  // pick "Black" from the list
    TColor after;
  };
  const ColorCase cases[] = {
      {"not picked", false, clWindowText},
      {"picked", true, clBlack},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    form->FontDialog->Font.Color = clWindowText;  // black as the system gives it
    ASSERT_TRUE(UseFontChooser(
        form,
        [&](QDialog* d) {
          QComboBox* colors = Box(d, "colorBox");
          EXPECT_EQ(colors->currentText().toStdString(), "Black");
          Box(d, "faceBox")->setEditText("DejaVu Sans");
          if (c.pick) {
            colors->setFocus();
            QTest::keyClick(colors, Qt::Key_Down);  // to Maroon
            QTest::keyClick(colors, Qt::Key_Up);    // back to Black
          }
        },
        true));
    EXPECT_EQ(form->FontDialog->Font.Color, c.after);
  }
}

TEST_F(WindowTest, FontChooserLabelsShowNoShortcutMarks) {
  // A label's "&" marks a shortcut to its buddy; without one it shows as is.
  ASSERT_TRUE(UseFontChooser(
      form,
      [](QDialog* d) {
        const QList<QLabel*> labels = d->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels) {
          if (!label->text().contains('&')) continue;
          SCOPED_TRACE(label->text().toStdString());
          EXPECT_NE(label->buddy(), nullptr);
        }
      },
      false));
}

TEST_F(WindowTest, AnotherFaceTakesTheChoosersScriptAndKeepsTheColor) {
  int chosenScript = -1;
  ASSERT_TRUE(UseFontChooser(
      form,
      [&](QDialog* d) {
        Box(d, "faceBox")->setEditText("DejaVu Sans Mono");
        chosenScript = Box(d, "scriptBox")->currentData().toInt();
      },
      true));
  const TFont& font = form->FontDialog->Font;
  EXPECT_EQ(font.Name(), "DejaVu Sans Mono");
  EXPECT_NE(chosenScript, DEFAULT_CHARSET);
  EXPECT_EQ(font.Charset, chosenScript);
  EXPECT_EQ(font.Color, clWhite);
  EXPECT_EQ(form->GroupBox1->title().toStdString(), "DejaVu Sans Mono");
  TFont expected = font;
  EXPECT_TRUE(SamePixels(Current(), ReferenceAtlas(512, 256, expected, clBlack, false)));
}

TEST_F(WindowTest, TheSameFaceKeepsTheCharsetUnlessAScriptIsPicked) {
  // Face names are compared without regard to case.
  ASSERT_TRUE(UseFontChooser(
      form, [](QDialog* d) { Box(d, "faceBox")->setEditText("ms sans SERIF"); }, true));
  EXPECT_EQ(form->FontDialog->Font.Name(), "ms sans SERIF");
  EXPECT_EQ(form->FontDialog->Font.Charset, DEFAULT_CHARSET);

  int picked = -1;
  ASSERT_TRUE(UseFontChooser(
      form,
      [&](QDialog* d) {
        QComboBox* scripts = Box(d, "scriptBox");
        ASSERT_GT(scripts->count(), 1);
        scripts->setFocus();
        QTest::keyClick(scripts, scripts->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
        picked = scripts->currentData().toInt();
      },
      true));
  EXPECT_EQ(form->FontDialog->Font.Charset, picked);
}

// Picks item `index` of a list as the user does.
void Pick(QComboBox* box, int index) {
  ASSERT_GE(index, 0);
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// The sample as drawn: one bitmap pixel per device pixel over the whole frame.
struct Sample {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  QSize device;  // the frame in device pixels
  std::uint32_t At(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

Sample SampleOf(QDialog* d) {
  const TImage* image = d->findChild<TImage*>("sample");
  const TBitmap& bitmap = image->Picture.Bitmap;
  Sample sample;
  sample.width = bitmap.Width();
  sample.height = bitmap.Height();
  sample.pixels.assign(bitmap.Bits(), bitmap.Bits() + sample.width * sample.height);
  sample.device = image->size() * image->devicePixelRatioF();
  return sample;
}

double Luminance(std::uint32_t rgb) {  // 0xRRGGBB
  const auto linear = [](double c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

// Also run at twice the scale.
TEST_F(WindowTest, FontChooserSampleShowsTheScriptCentredAndReadable) {
  ASSERT_TRUE(UseFontChooser(
      form,
      [](QDialog* d) {
        Box(d, "faceBox")->setEditText("DejaVu Sans");
        QComboBox* scripts = Box(d, "scriptBox");
        std::vector<std::vector<std::uint32_t>> drawn;
        for (const TFontCharset script : {ANSI_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET}) {
          Pick(scripts, scripts->findData(script));
          const Sample sample = SampleOf(d);
          EXPECT_EQ(QSize(sample.width, sample.height), sample.device) << script;
          // The letters stand in the middle of the frame.
          int left = sample.width, right = -1;
          for (int y = 0; y < sample.height; ++y) {
            for (int x = 0; x < sample.width; ++x) {
              if (sample.At(x, y) != sample.At(0, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
              }
            }
          }
          ASSERT_GE(right, left) << script;
          EXPECT_NEAR((left + right) / 2.0, sample.width / 2.0, 4 * d->devicePixelRatioF())
              << script;
          for (const auto& other : drawn) EXPECT_NE(sample.pixels, other) << script;
          drawn.push_back(sample.pixels);
        }
        // Every colour of the list stands out from the sample's background.
        QComboBox* colors = Box(d, "colorBox");
        for (int i = 0; i < colors->count(); ++i) {
          Pick(colors, i);
          const std::uint32_t text = ColorToPixel(colors->currentData().toUInt()) & 0xFFFFFF;
          const double a = Luminance(text), b = Luminance(SampleOf(d).At(0, 0));
          EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0)
              << colors->currentText().toStdString();
        }
      },
      false));
}

TEST_F(WindowTest, FontChooserTakesSizeStyleEffectsAndAPickedColor) {
  ASSERT_TRUE(UseFontChooser(
      form,
      [](QDialog* d) {
        Box(d, "sizeBox")->setEditText("20");
        Box(d, "styleBox")->setCurrentIndex(3);  // Bold Italic
        d->findChild<QCheckBox*>("strikeOutBox")->setChecked(true);
        QComboBox* colors = Box(d, "colorBox");
        colors->setFocus();
        QTest::keyClick(colors, Qt::Key_Up);  // from White to Aqua
      },
      true));
  const TFont& font = form->FontDialog->Font;
  EXPECT_EQ(font.Height, -27);  // 20 points at 96 pixels per inch
  EXPECT_EQ(font.Style, fsBold | fsItalic | fsStrikeOut);
  EXPECT_EQ(font.Color, clAqua);
  EXPECT_EQ(font.Charset, DEFAULT_CHARSET);
}

TEST_F(WindowTest, ALongFaceNameIsCutAfterAWholeCharacter) {
  struct NameCase {
    const char* typed;
    const char* kept;  // at most 31 bytes
  };
  const NameCase cases[] = {
      {"Abcdefghij Abcdefghij Abcdefghij Abcdefghij", "Abcdefghij Abcdefghij Abcdefghi"},
      // Two-byte letters after one byte: byte 31 would be half of one.
      {"a\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0395\u03bb\u03bb\u03b7\u03bd\u03b9"
       "\u03ba\u03ac",
       "a\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0395\u03bb\u03bb\u03b7\u03bd\u03b9"},
      // Three-byte characters: ten of them fill 30 bytes.
      {"\u65e5\u672c\u8a9e\u306e\u540d\u524d\u306e\u30d5\u30a9\u30f3\u30c8\u3067\u3059",
       "\u65e5\u672c\u8a9e\u306e\u540d\u524d\u306e\u30d5\u30a9\u30f3"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(UseFontChooser(
        form, [&](QDialog* d) { Box(d, "faceBox")->setEditText(QString::fromUtf8(c.typed)); },
        true));
    EXPECT_EQ(form->FontDialog->Font.Name(), c.kept);
    // The caption and the name proposed by Save show the same characters.
    EXPECT_EQ(form->GroupBox1->title(), QString::fromUtf8(c.kept));
  }
}

TEST_F(WindowTest, FontChooserRefusesASizeThatIsNoNumber) {
  int warnings = 0;
  ModalDriver driver([&](QWidget* w) {
    if (w->objectName() == "fontDialog") {
      auto* d = qobject_cast<QDialog*>(w);
      Box(d, "sizeBox")->setEditText("");
      d->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
      // Still open after the warning: cancel it.
      EXPECT_TRUE(d->isVisible());
      d->reject();
    } else {
      ++warnings;
      w->close();
    }
  });
  const TFont before = form->FontDialog->Font;
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(form->FontDialog->Font, before);
}

// Presses `button` on the swatch; in the colour chooser that opens, checks
// that it starts from `starts`, then takes `choose` with OK or cancels.
void UseColorChooser(TForm1* form, Qt::MouseButton button, TColor starts, TColor choose, bool ok) {
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor(starts & 0xFF, (starts >> 8) & 0xFF, starts >> 16));
    dialog->setCurrentColor(QColor(choose & 0xFF, (choose >> 8) & 0xFF, choose >> 16));
    dialog->findChild<QDialogButtonBox*>()
        ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
        ->click();
  });
  QTest::mouseClick(form->sBackColor, button);
  EXPECT_EQ(driver.Seen(), 1);
}

TEST_F(WindowTest, AnyMouseButtonOnTheSwatchOpensTheColorChooser) {
  struct ColorCase {
    Qt::MouseButton button;
    TColor choose;
  };
  const ColorCase cases[] = {
      {Qt::LeftButton, 0x00336699},
      {Qt::RightButton, 0x00102030},
      {Qt::MiddleButton, 0x00FF8000},
  };
  TColor current = clBlack;
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_TRUE(Redraws([&] { UseColorChooser(form, c.button, current, c.choose, true); }));
    EXPECT_EQ(form->sBackColor->BrushColor(), c.choose);
    // The bottom rows lie below the last row of characters: background.
    EXPECT_EQ(PixelToColor(Pixel(511, 255)), c.choose);
    current = c.choose;
  }
}

TEST_F(WindowTest, ColorChooserCancelChangesNothing) {
  UseColorChooser(form, Qt::LeftButton, clBlack, 0x00336699, true);
  EXPECT_FALSE(Redraws([&] { UseColorChooser(form, Qt::LeftButton, 0x00336699, clRed, false); }));
  EXPECT_EQ(form->sBackColor->BrushColor(), 0x00336699u);
  // The next opening still starts from the colour last taken.
  UseColorChooser(form, Qt::LeftButton, 0x00336699, 0x00336699, false);
}

// The chooser opens with the basic colours and the custom-colour slots only;
// "Define Custom Colors >>" opens the spectrum and the colour's values.
TEST(ColorDialog, OpensClosedAndDefineCustomColorsOpensTheSpectrum) {
  TColorDialog chooser;
  chooser.Color = 0x00336699;
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // The spectrum and the value boxes, by the kinds of Qt's widgets.
    const auto spectrumShown = [&] {
      const QList<QSpinBox*> values = dialog->findChildren<QSpinBox*>();
      return !values.isEmpty() && values.first()->isVisible();
    };
    auto* define = dialog->findChild<QPushButton*>("defineCustomColors");
    ASSERT_NE(define, nullptr);
    EXPECT_TRUE(define->isVisible());
    EXPECT_TRUE(define->isEnabled());
    EXPECT_EQ(define->text(), "&Define Custom Colors >>");
    EXPECT_FALSE(spectrumShown());
    const int closedWidth = dialog->width();

    QTest::mouseClick(define, Qt::LeftButton);
    EXPECT_TRUE(spectrumShown());
    EXPECT_FALSE(define->isEnabled());
    EXPECT_GT(dialog->width(), closedWidth);
    // The colour it opened with is still the one chosen.
    EXPECT_EQ(dialog->currentColor(), QColor(0x99, 0x66, 0x33));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(chooser.Execute());
  EXPECT_EQ(driver.Seen(), 1);
  EXPECT_EQ(chooser.Color, 0x00336699u);
}

TEST(ColorDialog, RemembersCustomColorsOnlyOnOk) {
  TColorDialog chooser;
  const auto define = [&](bool ok) {
    ModalDriver driver([&](QWidget* w) {
      auto* dialog = qobject_cast<QColorDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      QColorDialog::setCustomColor(0, ok ? QColor(1, 2, 3) : QColor(9, 9, 9));
      dialog->findChild<QDialogButtonBox*>()
          ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
          ->click();
    });
    return chooser.Execute();
  };
  EXPECT_TRUE(define(true));
  EXPECT_EQ(chooser.CustomColors[0], QColor(1, 2, 3));
  EXPECT_FALSE(define(false));
  EXPECT_EQ(chooser.CustomColors[0], QColor(1, 2, 3));
  EXPECT_EQ(QColorDialog::customColor(0), QColor(1, 2, 3));
}

// A face named in another case than the list's opens on the list's item,
// in every locale ("LIBERATION SERIF" is "Liberation Serif" under tr_TR
// too), and the typed name is kept as it was given.
TEST_F(WindowTest, FontChooserFindsTheFaceInAnyCase) {
  for (const char* name : {"LIBERATION SERIF", "liberation serif", "DejaVu SANS"}) {
    form->FontDialog->Font.SetName(name);
    ASSERT_TRUE(UseFontChooser(
        form,
        [&](QDialog* d) {
          QComboBox* faces = Box(d, "faceBox");
          ASSERT_GE(faces->currentIndex(), 0) << name;
          EXPECT_EQ(faces->itemText(faces->currentIndex()).toLower(), QString(name).toLower());
          EXPECT_EQ(faces->currentText().toStdString(), name);
        },
        false));
  }
}

// Enter in a field of the custom-colour part adds the colour to the custom
// colours, as "Add to Custom Colors" does; it does not close the chooser.
TEST(ColorDialog, EnterInACustomColorFieldAddsTheColor) {
  TColorDialog chooser;
  bool stayedOpen = false;
  std::vector<QColor> added;
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("defineCustomColors"), Qt::LeftButton);
    // The colour's fields: hue, saturation, value, red, green and blue, and
    // the HTML name.
    const QList<QSpinBox*> values = dialog->findChildren<QSpinBox*>();
    ASSERT_GE(values.size(), 6);
    QSpinBox* red = values[3];
    red->setFocus();
    red->selectAll();
    QTest::keyClicks(red, "200");
    QTest::keyClick(red, Qt::Key_Return);
    added.push_back(QColorDialog::customColor(0));
    auto* html = dialog->findChild<QLineEdit*>();
    ASSERT_NE(html, nullptr);
    html->setFocus();
    html->selectAll();
    QTest::keyClicks(html, "#123456");
    QTest::keyClick(html, Qt::Key_Enter);
    added.push_back(QColorDialog::customColor(1));
    stayedOpen = dialog->isVisible();
    if (stayedOpen) dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(chooser.Execute());
  EXPECT_EQ(driver.Seen(), 1);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], QColor(200, 0, 0));
  EXPECT_EQ(added[1], QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(chooser.CustomColors[0], QColor(200, 0, 0));
  EXPECT_EQ(chooser.CustomColors[1], QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(chooser.Color, 0x00563412u);
}

// Alt and a label's marked letter moves the focus to the control the label
// names, from whichever control has it; it never picks in a list.
TEST_F(WindowTest, FontChooserMnemonicsMoveTheFocusToTheirControls) {
  ASSERT_TRUE(UseFontChooser(
      form,
      [](QDialog* d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        struct {
          Qt::Key key;
          const char* target;
        } cases[] = {{Qt::Key_F, "faceBox"},     {Qt::Key_Y, "styleBox"},
                     {Qt::Key_S, "sizeBox"},     {Qt::Key_C, "colorBox"},
                     {Qt::Key_R, "scriptBox"},   {Qt::Key_K, "strikeOutBox"},
                     {Qt::Key_U, "underlineBox"}};
        QComboBox* colors = Box(d, "colorBox");
        QComboBox* scripts = Box(d, "scriptBox");
        for (QWidget* from : {static_cast<QWidget*>(colors), static_cast<QWidget*>(scripts),
                              static_cast<QWidget*>(Box(d, "styleBox"))}) {
          for (const auto& c : cases) {
            from->setFocus();
            const int color = colors->currentIndex(), script = scripts->currentIndex();
            QTest::keyClick(from, c.key, Qt::AltModifier);
            // An editable list's line edit stands for the list.
            const auto focused = [] {
              const QWidget* focus = QApplication::focusWidget();
              if (focus == nullptr) return std::string();
              if (focus->objectName().isEmpty() && focus->parentWidget() != nullptr) {
                focus = focus->parentWidget();
              }
              return focus->objectName().toStdString();
            };
            // A button's shortcut clicks it a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == c.target; }, 2000))
                << focused() << " instead of " << c.target << ": Alt+"
                << QKeySequence(c.key).toString().toStdString() << " from "
                << from->objectName().toStdString();
            EXPECT_EQ(colors->currentIndex(), color);
            EXPECT_EQ(scripts->currentIndex(), script);
            // A button's shortcut clicks it; the click ends before the next key.
            if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
              EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isDown(); }, 2000));
            }
          }
          // Alt and a letter that marks no control changes nothing, though
          // the lists have colours and scripts of those letters.
          for (const Qt::Key key :
               {Qt::Key_O, Qt::Key_B, Qt::Key_G, Qt::Key_M, Qt::Key_N, Qt::Key_P, Qt::Key_T,
                Qt::Key_W, Qt::Key_L, Qt::Key_A, Qt::Key_V, Qt::Key_H, Qt::Key_E}) {
            from->setFocus();
            const int color = colors->currentIndex(), script = scripts->currentIndex();
            const int style = Box(d, "styleBox")->currentIndex();
            QTest::keyClick(from, key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), from);
            EXPECT_EQ(colors->currentIndex(), color)
                << "Alt+" << QKeySequence(key).toString().toStdString() << " in "
                << from->objectName().toStdString();
            EXPECT_EQ(scripts->currentIndex(), script)
                << "Alt+" << QKeySequence(key).toString().toStdString();
            EXPECT_EQ(Box(d, "styleBox")->currentIndex(), style)
                << "Alt+" << QKeySequence(key).toString().toStdString();
          }
        }
      },
      false));
}

TEST(FontDialog, ScriptListHoldsWhatTheFaceCovers) {
  // DejaVu Sans has Latin, Greek and Cyrillic; Thai it has not.
  const std::vector<TFontCharset> scripts = ScriptsOfFace("DejaVu Sans");
  const auto has = [&](TFontCharset c) {
    return std::find(scripts.begin(), scripts.end(), c) != scripts.end();
  };
  EXPECT_TRUE(has(ANSI_CHARSET));
  EXPECT_TRUE(has(RUSSIAN_CHARSET));
  EXPECT_TRUE(has(GREEK_CHARSET));
  EXPECT_FALSE(has(THAI_CHARSET));
  EXPECT_EQ(std::string(ScriptName(RUSSIAN_CHARSET)), "Cyrillic");
}

}  // namespace
