#pragma once
// A fresh main window for each test, created as the program creates it:
// Form1 set while it is built, then its creation handler.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "MyUnit.h"
#include "atlas/AtlasPaint.h"
#include "platform/Bitmap.h"
#include "widgets/Application.h"

// An atlas as PaintCharTable draws it on its own, to compare the window with.
struct Atlas {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  TCharSizeArr table{};
};

inline Atlas Snapshot(const TBitmap& bitmap, const TCharSizeArr& table) {
  Atlas atlas;
  atlas.width = bitmap.Width();
  atlas.height = bitmap.Height();
  const std::size_t count = static_cast<std::size_t>(atlas.width) * atlas.height;
  atlas.pixels.assign(bitmap.Bits(), bitmap.Bits() + count);
  atlas.table = table;
  return atlas;
}

inline Atlas ReferenceAtlas(int width, int height, const TFont& font, TColor background,
                            bool frames) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  TCharSizeArr table{};
  PaintCharTable(bitmap, font, background, table, frames);
  return Snapshot(bitmap, table);
}

inline bool SameTable(const TCharSizeArr& a, const TCharSizeArr& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

inline bool SamePixels(const Atlas& a, const Atlas& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharSizes = {};
    form = new TForm1(Form1);
    Application->DoCreate(*form);
  }
  void TearDown() override { delete form; }

  TBitmap& Bitmap() { return form->Image->Picture.Bitmap; }
  Atlas Current() { return Snapshot(Bitmap(), CharSizes); }
  std::uint32_t Pixel(int x, int y) { return Bitmap().ScanLine(y)[x] & 0xFFFFFF; }

  // Shows the window and gives it the keyboard.
  void ShowActive() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  // Whether `action` runs the Redraw command to its end: a finished redraw
  // writes entry 255 of the table again.
  bool Redraws(const std::function<void()>& action) {
    CharSizes[255].H = 0xDEADu;
    action();
    return CharSizes[255].H != 0xDEADu;
  }

  TForm1* form = nullptr;
};
