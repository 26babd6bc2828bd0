// The studio without a mouse: every enabled control of the window is
// reached by Tab (on each page of its tab widgets, which the arrow keys
// turn), and the window's shortcuts and mnemonics reach the views.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <set>
#include <string>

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

TEST_F(StudioKeyboardTest, EveryLabelOfAControlHasItsBuddy) {
  for (const QLabel* label : window_.findChildren<QLabel*>()) {
    if (!label->text().contains('&')) continue;
    ASSERT_NE(label->buddy(), nullptr) << label->text().toStdString() << " has no buddy";
    EXPECT_TRUE(IsInput(label->buddy())) << label->text().toStdString();
  }
}

}  // namespace
