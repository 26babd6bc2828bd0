// The program and the window, same settings, same three files byte for byte:
// the window saves through its own "Save as ..." on Qt's offscreen platform,
// the program from the command line.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "ModalDriver.h"
#include "MyUnit.h"
#include "WindowFixture.h"
#include "cli/ExitCodes.h"
#include "platform/Bitmap.h"
#include "widgets/Application.h"

namespace {

using cli_test::ReadBytes;
using cli_test::RunCli;
using cli_test::TempDir;

// The window of the window tests, created as the program creates it.
class WindowIdentityTest : public WindowTest {
 protected:
  // "Save as ...", with `path` typed into the save dialog.
  void SaveFromWindow(const std::string& path) {
    std::vector<std::string> others;
    ModalDriver driver([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr) {
        others.push_back(w->metaObject()->className());
        w->close();
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path));
      QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_TRUE(others.empty()) << others.front();
  }

  void ExpectSameFiles(const TempDir& dir, const std::vector<std::string>& cliArgs) {
    SaveFromWindow(dir / "window");
    std::vector<std::string> args = cliArgs;
    args.insert(args.end(), {"-o", "program"});
    const auto run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    for (const char* suffix : {".bmp", ".bmp.crd", ".bmp.txt"}) {
      const auto window = ReadBytes(dir / ("window" + std::string(suffix)));
      const auto program = ReadBytes(dir / ("program" + std::string(suffix)));
      ASSERT_FALSE(window.empty()) << suffix;
      EXPECT_TRUE(window == program)
          << suffix << ": " << window.size() << " and " << program.size() << " bytes";
    }
  }
};

TEST_F(WindowIdentityTest, StartUpSettingsAndNoOptions) {
  ASSERT_EQ(PixelsPerInch, 96) << "the offscreen screen's pixels per inch";
  TempDir dir;
  ExpectSameFiles(dir, {});
}

TEST_F(WindowIdentityTest, AnotherFaceCyrillicLargerAtlasWithFrames) {
  TFont& font = form->FontDialog->Font;
  font.SetName("DejaVu Serif");
  font.Charset = RUSSIAN_CHARSET;
  font.Color = clYellow;
  form->sBackColor->SetBrushColor(0x00402010);
  form->cbWidth->SetText("1024");
  form->cbHeight->SetText("512");
  form->cbShowRect->setChecked(true);
  form->Button2Click(form->Button2);
  ASSERT_EQ(form->Image->Picture.Bitmap.Width(), 1024);
  ASSERT_EQ(form->Image->Picture.Bitmap.Height(), 512);

  TempDir dir;
  ExpectSameFiles(
      dir, {"--font", "DejaVu Serif", "--charset", "cp1251", "--color", "FFFF00", "--background",
            "102040", "--width", "1024", "--height", "512", "--frames"});
}

TEST_F(WindowIdentityTest, MacCodePage) {
  TFont& font = form->FontDialog->Font;
  font.SetName("DejaVu Sans");
  font.Charset = MAC_CHARSET;
  form->Button2Click(form->Button2);
  TempDir dir;
  ExpectSameFiles(dir, {"--font", "DejaVu Sans", "--charset", "MAC"});
}

// The OEM code page is the user locale's (866 for Russian) in both.
TEST_F(WindowIdentityTest, OemCodePageOfTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved != nullptr ? saved : "";
  ASSERT_EQ(::setenv("LC_ALL", "ru_RU.UTF-8", 1), 0);
  struct TRestore {
    std::string value;
    bool set;
    ~TRestore() {
      if (set)
        ::setenv("LC_ALL", value.c_str(), 1);
      else
        ::unsetenv("LC_ALL");
    }
  } restore{before, saved != nullptr};
  TFont& font = form->FontDialog->Font;
  font.SetName("DejaVu Sans Mono");
  font.Charset = OEM_CHARSET;
  form->Button2Click(form->Button2);
  TempDir dir;
  ExpectSameFiles(dir, {"--font", "DejaVu Sans Mono", "--charset", "OEM"});
}

TEST_F(WindowIdentityTest, EveryStyleAtAPixelHeight) {
  TFont& font = form->FontDialog->Font;
  font.SetName("Liberation Sans");
  font.Height = -23;
  font.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
  font.Charset = EASTEUROPE_CHARSET;
  form->cbWidth->SetText("$100");
  form->Button2Click(form->Button2);

  TempDir dir;
  ExpectSameFiles(
      dir, {"--font", "Liberation Sans", "--pixels", "23", "--bold", "--italic", "--underline",
            "--strikeout", "--charset", "EASTEUROPE", "--width", "$100"});
}

// A face found by name whose bold and italic the font configuration asks to
// be synthesised (fonts-droid-fallback has one face).
TEST_F(WindowIdentityTest, StylesTheConfigurationSynthesises) {
  TFont& font = form->FontDialog->Font;
  font.SetName("Droid Sans Fallback");
  font.Height = -24;
  font.Style = fsBold | fsItalic;
  form->Button2Click(form->Button2);

  TempDir dir;
  ExpectSameFiles(dir, {"--font", "Droid Sans Fallback", "--pixels", "24", "--bold", "--italic"});
}

// A bitmap strike found by name in italic, slanted by its rows. The
// system's configuration rejects bitmap fonts, so the window and the program
// both read one that lists the X11 pixel fonts (xfonts-base) alone.
TEST_F(WindowIdentityTest, ItalicBitmapFaceByName) {
  TempDir dir;
  cli_test::WriteText(dir / "fonts.conf",
                      "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                      "<dir>/usr/share/fonts/X11/misc</dir>\n<cachedir>" +
                          (dir / "cache") + "</cachedir>\n</fontconfig>\n");
  ASSERT_EQ(::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1), 0);
  ASSERT_TRUE(FcInitReinitialize());
  struct TRestore {
    ~TRestore() {
      ::unsetenv("FONTCONFIG_FILE");
      FcInitReinitialize();
    }
  } restore;

  TFont& font = form->FontDialog->Font;
  font.SetName("Fixed");
  font.Height = -24;
  font.Style = fsItalic;
  form->Button2Click(form->Button2);
  ExpectSameFiles(dir, {"--font", "Fixed", "--pixels", "24", "--italic"});
  const auto run = RunCli(dir, {"--font", "Fixed", "--pixels", "24", "--italic", "--report", "-o",
                                "report", "--force"});
  EXPECT_NE(run.out.find("12x24.pcf.gz"), std::string::npos) << run.out;
}

}  // namespace
