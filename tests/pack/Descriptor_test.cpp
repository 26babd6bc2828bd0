// The descriptor forms of a packed atlas: several pages, padding and kerning
// pairs read back alike by the tests' own readers; what a form cannot carry
// is refused naming the field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../cli/DescriptorReaders.h"
#include "export/BMFont.h"
#include "export/FieldError.h"

namespace {

using namespace descriptor_test;

// The values are picked to strain the forms: a blank character without size, code points above 16
// bits, negative numbers, three pages in use and a different padding on each side. The page names
// are equally long, which the binary form insists on.
TBMFont Packed() {
  TBMFont f;
  f.Face = "Q\"uo\\te\t";  // what JSON must escape
  f.Size = 32;
  f.Padding = {1, 2, 3, 4};
  f.SpacingH = 1, f.SpacingV = 0;
  f.LineHeight = 37, f.Base = 30, f.ScaleW = 64, f.ScaleH = 32;
  f.Pages = {"a_0.png", "a_1.png", "a_2.png"};
  f.Chars = {{32, 0, 0, 0, 0, 0, 0, 9, 0, 15},
             {0x4E00, 3, 4, 30, 5, 1, 14, 32, 2, 15},
             {0x1F600, 40, 1, 20, 21, -3, 2, 25, 1, 15}};
  f.Kernings = {{'A', 'V', -2}, {0x4E00, 0x1F600, 3}};
  return f;
}

// Compares all that the forms share except the face, which callers check themselves where the form
// can carry it. The last number of a character, 15 in the fixture, is not compared either.
void ExpectSame(const TBMFont& a, const TBMFont& b) {
  EXPECT_EQ(std::tie(a.Size, a.Padding, a.SpacingH, a.SpacingV, a.LineHeight, a.Base, a.ScaleW,
                     a.ScaleH, a.Pages),
            std::tie(b.Size, b.Padding, b.SpacingH, b.SpacingV, b.LineHeight, b.Base, b.ScaleW,
                     b.ScaleH, b.Pages));
  // The sizes are asserted first because the loop indexes both lists with one counter. A failure
  // here leaves this helper, not the test that called it.
  ASSERT_EQ(a.Chars.size(), b.Chars.size());
  for (std::size_t i = 0; i < a.Chars.size(); ++i) {
    const TBMChar &x = a.Chars[i], &y = b.Chars[i];
    EXPECT_EQ(
        std::tie(x.Id, x.X, x.Y, x.Width, x.Height, x.XOffset, x.YOffset, x.XAdvance, x.Page),
        std::tie(y.Id, y.X, y.Y, y.Width, y.Height, y.XOffset, y.YOffset, y.XAdvance, y.Page));
  }
  ASSERT_EQ(a.Kernings.size(), b.Kernings.size());
  for (std::size_t i = 0; i < a.Kernings.size(); ++i) {
    EXPECT_EQ(std::tie(a.Kernings[i].First, a.Kernings[i].Second, a.Kernings[i].Amount),
              std::tie(b.Kernings[i].First, b.Kernings[i].Second, b.Kernings[i].Amount));
  }
}

TEST(Descriptor, EveryFormCarriesPagesPaddingAndKernings) {
  TBMFont f = Packed();
  ExpectSame(ReadJsonForm(BMFontJson(f)), f);
  // ExpectSame leaves the face out, so the escaped name is checked here on its own.
  EXPECT_EQ(ReadJsonForm(BMFontJson(f)).Face, f.Face);
  ExpectSame(ReadBinaryForm(BMFontBinary(f)), f);
  f.Face = "Plain";  // the text form has no escapes
  ExpectSame(ReadTextForm(BMFontText(f)), f);
  ExpectSame(ReadXmlForm(BMFontXml(f)), f);
}

// The letter of the char whose id is `id` in the text or XML form: the
// attribute's value as written, or "(none)".
std::string LetterIn(const std::string& descriptor, std::uint32_t id) {
  const std::string key = descriptor.starts_with("<?xml")
                              ? "<char id=\"" + std::to_string(id) + "\""
                              : "char id=" + std::to_string(id) + " ";
  const std::size_t at = descriptor.find(key);
  if (at == std::string::npos) return "(no char)";
  const std::string line = descriptor.substr(at, descriptor.find('\n', at) - at);
  const std::size_t letter = line.find(" letter=\"");
  if (letter == std::string::npos) return "(none)";
  const std::size_t from = letter + 9;
  return line.substr(from, line.find("\" ", from) - from);
}

// Every char carries its character as a letter where the form can take it
// back, so that readers keying chars by a UTF-16 unit of the id keep those
// above U+FFFF; the rest (all below U+FFFF) fall back on the id.
TEST(Descriptor, CharsCarryTheirLetterWhereTheFormCanHoldIt) {
  struct {
    char32_t Id;
    const char *Text, *Xml;
  } const cases[] = {
      {U'A', "A", "A"},
      {U' ', " ", " "},
      {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {0x4E00, "\xE4\xB8\x80", "\xE4\xB8\x80"},
      {U'"', "(none)", "&quot;"},
      {U'=', "(none)", "="},
      {U'&', "&", "&amp;"},
      {U'<', "<", "&lt;"},
      {U'\t', "(none)", "&#9;"},
      {1, "(none)", "(none)"},
      {0x85, "(none)", "\xC2\x85"},
      {0x2028, "(none)", "\xE2\x80\xA8"},
      {0xFFFF, "\xEF\xBF\xBF", "(none)"},
  };
  TBMFont f = Packed();
  f.Face = "Plain";
  f.Kernings.clear();
  f.Chars.clear();
  for (const auto& c : cases) f.Chars.push_back({c.Id, 0, 0, 1, 1, 0, 0, 1, 0, 15});
  const std::string text = BMFontText(f), xml = BMFontXml(f), json = BMFontJson(f);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.Id));
    EXPECT_EQ(LetterIn(text, c.Id), c.Text);
    EXPECT_EQ(LetterIn(xml, c.Id), c.Xml);
  }
  EXPECT_THAT(json, testing::HasSubstr("\"char\": \"\xF0\x9F\x98\x80\""));
  // The forms stay readable with their letters.
  ExpectSame(ReadTextForm(text), f);
  ExpectSame(ReadXmlForm(xml), f);
  // Ids that are bytes of a code page are no characters.
  f.Unicode = false;
  EXPECT_EQ(LetterIn(BMFontText(f), U'A'), "(none)");
  EXPECT_EQ(LetterIn(BMFontXml(f), U'A'), "(none)");
}

TEST(Descriptor, NoKerningsNoKerningBlock) {
  TBMFont f = Packed();
  f.Face = "Plain";
  f.Kernings.clear();
  EXPECT_THAT(BMFontText(f), testing::Not(testing::HasSubstr("kernings")));
  EXPECT_THAT(BMFontXml(f), testing::Not(testing::HasSubstr("kernings")));
  const std::vector<std::uint8_t> binary = BMFontBinary(f);
  EXPECT_TRUE(ReadBinaryForm(binary).Kernings.empty());
  TBMFont withPairs = Packed();
  withPairs.Face = "Plain";
  // The block is a type byte and a four-byte length, then ten bytes a pair: two four-byte ids and
  // a two-byte amount. Two pairs make 25 bytes. Both fonts need the same face, or its length would
  // change the difference.
  EXPECT_EQ(BMFontBinary(withPairs).size(), binary.size() + 5 + 2 * 10);  // block 5
  // Unlike the text and XML forms, JSON keeps the key, with an empty list.
  EXPECT_THAT(BMFontJson(f), testing::HasSubstr("\"kernings\": []"));
}

// A case spoils one field and encodes the font in a form that must refuse it. "\xC3" opens a
// two-byte sequence that never ends, and "\xFF" occurs nowhere in UTF-8. "a_10.png" is one byte
// longer than the other page names.
TEST(Descriptor, WhatAFormCannotCarryIsRefusedNamingTheField) {
  struct {
    TFieldFault Fault;
    const char* Field;
    void (*Change)(TBMFont&);
    std::vector<std::uint8_t> (*Encode)(const TBMFont&);
  } cases[] = {
      {TFieldFault::NotUtf8, kFaceNameField, [](TBMFont& f) { f.Face = "\xC3"; },
       [](const TBMFont& f) {
         // The JSON text is turned into bytes so that its encoder fits the same function pointer
         // type as BMFontBinary.
         const std::string s = BMFontJson(f);
         return std::vector<std::uint8_t>(s.begin(), s.end());
       }},
      {TFieldFault::NotUtf8, kPageFileField, [](TBMFont& f) { f.Pages[1] = "a_\xFF.png"; },
       [](const TBMFont& f) {
         const std::string s = BMFontJson(f);
         return std::vector<std::uint8_t>(s.begin(), s.end());
       }},
      {TFieldFault::PageNames, kPageFileField, [](TBMFont& f) { f.Pages[2] = "a_10.png"; },
       BMFontBinary},
  };
  for (const auto& c : cases) {
    // A fresh font for each case, so that one case's change cannot cause the next one's refusal.
    TBMFont f = Packed();
    c.Change(f);
    try {
      c.Encode(f);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.Field;
    } catch (const EFieldError& e) {
      EXPECT_EQ(e.Fault, c.Fault);
      EXPECT_EQ(e.Field, c.Field);
    }
  }
}

}  // namespace
