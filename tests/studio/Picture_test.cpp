// tools/studio-picture, the README's picture of the studio: it runs, and
// writes the whole window, at the size the window takes on the picture's
// screen (this test runs on the same screen), once the atlas is built.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "studio/StudioWindow.h"

namespace {

// The colour the script's manifest draws the glyphs in.
constexpr QRgb kGlyphColor = 0xFF2F5FA8;

QProcessEnvironment Quiet(const QTemporaryDir& folder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
  return environment;
}

TEST(StudioPictureTest, TheScriptWritesTheBuiltWindow) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("studio.png");
  QProcess script;
  script.setProcessEnvironment(Quiet(folder));
  script.start(STUDIO_PICTURE, {GLYPHLOOM_STUDIO, file});
  ASSERT_TRUE(script.waitForFinished(180000));
  ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

  QImage picture(file);
  ASSERT_FALSE(picture.isNull()) << "no PNG at " << file.toStdString();
  TStudioWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatio());
  // The pages of the build are in it, not the empty view before it.
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  int glyphPixels = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) glyphPixels += line[x] == kGlyphColor;
  }
  EXPECT_GT(glyphPixels, 1000);
}

// A picture that cannot be written is said, and the exit says so too.
TEST(StudioPictureTest, AnUnwritableFileFails) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess studio;
  studio.setProcessEnvironment(Quiet(folder));
  studio.start(GLYPHLOOM_STUDIO, {"--grab", folder.filePath("missing/folder/studio.png")});
  ASSERT_TRUE(studio.waitForFinished(180000));
  EXPECT_EQ(studio.exitCode(), 1);
  EXPECT_TRUE(studio.readAllStandardError().contains("glyphloom-studio: --grab: "));
}

}  // namespace
