// The studio without a mouse: every enabled control of the window is
// reached by Tab (on each page of its tab widgets, which the arrow keys
// turn), and the window's shortcuts and mnemonics reach the views.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "studio/PagesView.h"
#include "studio/StudioWindow.h"

namespace {

// What a user would operate: the usual input widgets, and any widget that
// asks for the focus by Tab. Parts of a composite (the scroll buttons of a
// tab bar, scroll bars) are reached through their owner.
bool IsInput(const QWidget* widget) {
  const QWidget* owner = widget->parentWidget();
  if (qobject_cast<const QScrollBar*>(widget) != nullptr) return false;
  if (owner != nullptr && (qobject_cast<const QTabBar*>(owner) != nullptr ||
                           qobject_cast<const QAbstractSpinBox*>(owner) != nullptr ||
                           qobject_cast<const QComboBox*>(owner) != nullptr)) {
    return false;
  }
  return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr ||
         qobject_cast<const QTabBar*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
         qobject_cast<const QTextEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
         (widget->focusPolicy() & Qt::TabFocus) != 0;
}

std::string Describe(const QWidget* widget) {
  std::string text = widget->metaObject()->className();
  if (!widget->objectName().isEmpty()) text += " " + widget->objectName().toStdString();
  if (!widget->accessibleName().isEmpty())
    text += " '" + widget->accessibleName().toStdString() + "'";
  return text;
}

// The letter after a text's '&' (an "&&" is an ampersand); nothing when it
// has none.
QChar Mnemonic(const QString& text) {
  for (qsizetype at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '&') continue;
    if (text[at + 1] != '&') return text[at + 1].toLower();
    ++at;
  }
  return {};
}

class StudioKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  QWidget* Focus() const { return QApplication::focusWidget(); }

  // Presses Tab until the focus comes back to where it began, noting each
  // widget it reaches and each input widget shown meanwhile.
  void Walk() {
    for (QWidget* widget : window_.findChildren<QWidget*>()) {
      if (IsInput(widget) && widget->isVisible() && widget->isEnabled()) shown_.insert(widget);
    }
    QWidget* start = Focus();
    ASSERT_NE(start, nullptr);
    reached_.insert(start);
    for (int step = 0; step < 10000; ++step) {
      QTest::keyClick(Focus(), Qt::Key_Tab);
      ASSERT_NE(Focus(), nullptr) << "Tab left the window";
      reached_.insert(Focus());
      if (Focus() == start) return;
    }
    FAIL() << "Tab does not come back to " << Describe(start);
  }

  QTabWidget& Views() {
    auto* views = window_.findChild<QTabWidget*>();
    EXPECT_NE(views, nullptr);
    return *views;
  }

  // The mnemonics shown at once, each with what it names.
  std::vector<std::pair<QChar, std::string>> Mnemonics() {
    std::vector<std::pair<QChar, std::string>> found;
    const auto note = [&](const QString& text, const std::string& what) {
      if (const QChar letter = Mnemonic(text); !letter.isNull()) found.emplace_back(letter, what);
    };
    for (const QAction* menu : window_.menuBar()->actions()) note(menu->text(), "menu");
    for (const QWidget* widget : window_.findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      if (const auto* label = qobject_cast<const QLabel*>(widget); label != nullptr) {
        if (label->buddy() != nullptr) note(label->text(), "label " + label->text().toStdString());
      } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        note(button->text(), "button " + button->text().toStdString());
      } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        for (int tab = 0; tab < bar->count(); ++tab) {
          note(bar->tabText(tab), "tab " + bar->tabText(tab).toStdString());
        }
      }
    }
    return found;
  }

  TStudioWindow window_;
  std::set<QWidget*> shown_;
  std::set<QWidget*> reached_;
};

TEST_F(StudioKeyboardTest, TabReachesEveryControlOnEveryPage) {
  window_.Panel().Control("--size")->setFocus();
  ASSERT_NO_FATAL_FAILURE(Walk());
  // Each further page of a tab widget, turned by the arrow keys on its tab
  // bar, and walked through again.
  for (QTabWidget* tabs : window_.findChildren<QTabWidget*>()) {
    ASSERT_TRUE(reached_.count(tabs->tabBar()) == 1) << "Tab does not reach the tab bar";
    tabs->tabBar()->setFocus();
    for (int page = 1; page < tabs->count(); ++page) {
      QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
      ASSERT_EQ(tabs->currentIndex(), page) << "Right does not turn to the next page";
      ASSERT_NO_FATAL_FAILURE(Walk());
      tabs->tabBar()->setFocus();
    }
  }
  for (QWidget* widget : shown_) {
    // A widget that passes its focus on (a tab widget to its tab bar) is
    // reached where its proxy is.
    QWidget* taker = widget;
    while (taker->focusProxy() != nullptr) taker = taker->focusProxy();
    EXPECT_TRUE(reached_.count(taker) == 1) << "Tab never reaches " << Describe(widget);
  }
}

// No two mnemonics shown together share a letter, so that each one goes
// straight to its control; each label's moves the focus to its control.
TEST_F(StudioKeyboardTest, MnemonicsAreDistinctAndReachTheirControls) {
  for (int page = 0; page < Views().count(); ++page) {
    Views().setCurrentIndex(page);
    SCOPED_TRACE(Views().tabText(page).toStdString());
    std::map<QChar, std::string> owners;
    for (const auto& [letter, what] : Mnemonics()) {
      const auto [at, added] = owners.emplace(letter, what);
      EXPECT_TRUE(added) << what << " and " << at->second << " share Alt+"
                         << QString(letter).toStdString();
    }
    for (QLabel* label : window_.findChildren<QLabel*>()) {
      const QChar letter = Mnemonic(label->text());
      if (!label->isVisible() || label->buddy() == nullptr || letter.isNull()) continue;
      QTest::keySequence(Focus(), QKeySequence("Alt+" + QString(letter)));
      EXPECT_EQ(Focus(), label->buddy()) << label->text().toStdString();
    }
  }
}

struct TKeyCase {
  const char* Keys;
  int Page;           // the views' page shown after them
  int Zoom;           // the pages' zoom after them; -1: not looked at
  const char* Focus;  // the accessible name of the focus after them; "": not looked at
};

// The window's shortcuts work wherever the focus is: the report's text
// shown and focused first.
TEST_F(StudioKeyboardTest, ShortcutsReachTheViews) {
  const TKeyCase cases[] = {
      {"Alt+P", 0, -1, ""}, {"Alt+W", 1, -1, ""},
      {"Alt+R", 2, -1, ""}, {"Ctrl+F", 0, -1, "find a character"},
      {"Ctrl+1", 0, 1, ""}, {"Ctrl+=", 0, 2, ""},
      {"Ctrl++", 0, 2, ""}, {"Ctrl+-", 0, 0, ""},
      {"Ctrl+0", 0, 0, ""},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    Views().setCurrentIndex(2);
    Views().currentWidget()->setFocus();
    window_.Pages().SetZoom(1);
    const QKeySequence keys(QString::fromLatin1(c.Keys));
    ASSERT_EQ(keys.count(), 1);
    QTest::keySequence(Focus(), keys);
    EXPECT_EQ(Views().currentIndex(), c.Page);
    if (c.Zoom >= 0) {
      EXPECT_EQ(window_.Pages().Zoom(), c.Zoom);
    }
    if (*c.Focus != '\0') {
      ASSERT_NE(Focus(), nullptr);
      EXPECT_EQ(Focus()->accessibleName().toStdString(), c.Focus);
    }
  }
}

// Ctrl+Z in the find box undoes the last change of a setting, as the Edit
// menu says, and leaves the find text as typed.
TEST_F(StudioKeyboardTest, UndoInTheFindBoxUndoesTheSetting) {
  auto* bold = qobject_cast<QCheckBox*>(window_.Panel().Control("--bold"));
  ASSERT_NE(bold, nullptr);
  bold->setChecked(true);
  QTest::keySequence(Focus(), QKeySequence::Find);
  ASSERT_NE(Focus(), nullptr);
  ASSERT_EQ(Focus()->accessibleName(), "find a character");
  QWidget* find = Focus();
  QTest::keyClicks(find, "A");
  QTest::keySequence(find, QKeySequence::Undo);
  EXPECT_FALSE(bold->isChecked());
  EXPECT_EQ(qobject_cast<QLineEdit*>(find)->text(), "A");
  QTest::keySequence(find, QKeySequence::Redo);
  EXPECT_TRUE(bold->isChecked());
}

TEST_F(StudioKeyboardTest, EveryLabelOfAControlHasItsBuddy) {
  for (const QLabel* label : window_.findChildren<QLabel*>()) {
    if (!label->text().contains('&')) continue;
    ASSERT_NE(label->buddy(), nullptr) << label->text().toStdString() << " has no buddy";
    EXPECT_TRUE(IsInput(label->buddy())) << label->text().toStdString();
  }
}

}  // namespace
