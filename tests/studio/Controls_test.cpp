// Each kind of value set through the control the panel makes for it, saved
// and read back from the manifest: the panel's controls come from the option
// table, so a row's kind decides what a user operates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>

#include "studio/SettingsPanel.h"
#include "studio/StudioWindow.h"

namespace {

const QString kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Clicks the chooser and, once its dialog is up, lets `answer` answer it.
template <typename TDialog>
void ChooseWith(QToolButton* chooser, const std::function<void(TDialog&)>& answer) {
  ASSERT_NE(chooser, nullptr);
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    answer(*dialog);
    answered = true;
  });
  chooser->click();
  EXPECT_TRUE(answered);
}

TEST(StudioControlsTest, EachKindOfValueIsSetThroughItsControlAndSaved) {
  TStudioWindow window;
  TSettingsPanel& panel = window.Panel();

  auto* pixels = qobject_cast<QSpinBox*>(panel.Control("--pixels"));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->maximum(), FindOption("--pixels")->High);
  pixels->setFocus();
  pixels->selectAll();
  QTest::keyClicks(pixels, "33");

  auto* hinting = qobject_cast<QComboBox*>(panel.Control("--hinting"));
  ASSERT_NE(hinting, nullptr);
  hinting->setCurrentIndex(hinting->findText("light"));

  ChooseWith<QColorDialog>(panel.Chooser("--color"), [](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0x12, 0xAB, 0x9F));
    dialog.accept();
  });
  // A colour with an opacity is chosen with it.
  auto* shadow = qobject_cast<QLineEdit*>(panel.Control("--shadow"));
  ASSERT_NE(shadow, nullptr);
  QTest::keyClicks(shadow, "2,2");
  ChooseWith<QColorDialog>(panel.Chooser("--shadow-color"), [](QColorDialog& dialog) {
    EXPECT_TRUE(dialog.testOption(QColorDialog::ShowAlphaChannel));
    dialog.setCurrentColor(QColor(0x12, 0xAB, 0x9F, 0x80));
    dialog.accept();
  });
  ChooseWith<QFileDialog>(panel.Chooser("--font-file"), [](QFileDialog& dialog) {
    dialog.selectFile(kDejaVu);
    static_cast<QDialog&>(dialog).accept();
  });
  auto* pack = qobject_cast<QCheckBox*>(panel.Control("--pack"));
  ASSERT_NE(pack, nullptr);
  pack->setChecked(true);

  const TSettingsPanel::TValues expected = {
      {"--pixels", "33"},  {"--hinting", "light"},         {"--color", "12AB9F"},
      {"--shadow", "2,2"}, {"--shadow-color", "12AB9F80"}, {"--font-file", kDejaVu.toStdString()},
      {"--pack", ""}};
  EXPECT_EQ(panel.Values(), expected);
  ASSERT_TRUE(window.Settings().has_value()) << panel.Problem().toStdString();

  QTemporaryDir dir;
  const QString path = dir.filePath("glyphloom.toml");
  QString error;
  ASSERT_TRUE(window.Save(path, error)) << error.toStdString();
  TStudioWindow opened;
  ASSERT_TRUE(opened.Open(path, error)) << error.toStdString();
  EXPECT_EQ(opened.Panel().Values(), expected);
  EXPECT_EQ(qobject_cast<QSpinBox*>(opened.Panel().Control("--pixels"))->value(), 33);
  EXPECT_EQ(qobject_cast<QComboBox*>(opened.Panel().Control("--hinting"))->currentText(), "light");
}

// The label says the setting in words, the tooltip names the option with its
// help, and a control not given shows the default the help gives.
TEST(StudioControlsTest, LabelsInWordsAndDefaultsShown) {
  TSettingsPanel panel;
  QWidget* pixels = panel.Control("--pixels");
  ASSERT_NE(pixels, nullptr);
  bool labelled = false;
  for (const QLabel* label : panel.findChildren<QLabel*>()) {
    if (label->buddy() != pixels) continue;
    labelled = true;
    EXPECT_EQ(label->text().remove('&'), "Pixels per em");
  }
  EXPECT_TRUE(labelled);
  EXPECT_TRUE(pixels->toolTip().startsWith("--pixels N\nem height in pixels"));
  EXPECT_EQ(qobject_cast<QSpinBox*>(panel.Control("--size"))->text(), "default 14");
  EXPECT_EQ(qobject_cast<QLineEdit*>(panel.Control("--color"))->placeholderText(),
            "default FFFFFF");
  EXPECT_EQ(qobject_cast<QComboBox*>(panel.Control("--charset"))->currentText(), "default");
}

}  // namespace
