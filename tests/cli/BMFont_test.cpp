// The BMFont descriptors read back by readers of the test's own (Qt's XML
// reader for the XML form) and held against the cell table file: every char
// where its cell is, every id the byte's character or the byte itself, and
// the binary form's blocks and records at the sizes the format fixes.

#include "export/BMFont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "cli/ExitCodes.h"
#include "platform/CodePage.h"
#include "settings/Options.h"

namespace {

using cli_test::RunCli;
using cli_test::TempDir;
using ::testing::HasSubstr;

using Attributes = std::map<std::string, std::string>;

// The one shape that the three readers fill, so the same assertions serve the text, XML and binary
// forms. Numbers stay decimal strings, as the text form spells them. A declaredCount of -1 means
// that no chars tag or block was read, and blocks stays empty except after ParseBinary.
struct Descriptor {
  Attributes info, common;
  std::vector<std::string> pages;
  long declaredCount = -1;
  std::vector<Attributes> chars;
  std::vector<std::pair<int, std::uint32_t>> blocks;  // binary: type and size
};

long Num(const Attributes& a, const std::string& key) {
  // A missing key gives -999999, a value no test expects, so the assertion fails with a visible
  // number instead of an exception. A value that is present but does not start with a number makes
  // std::stol throw.
  const auto it = a.find(key);
  return it == a.end() ? -999999 : std::stol(it->second);
}

// key=value and key="quoted value" pairs after the line's tag.
Attributes TextPairs(const std::string& rest) {
  Attributes pairs;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    const auto eq = rest.find('=', i);
    // Whatever is left without an equals sign, such as trailing spaces, holds no pair and ends the
    // scan.
    if (eq == std::string::npos) break;
    const std::string key = rest.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    if (i < rest.size() && rest[i] == '"') {
      // A quoted value runs to the next double quote and knows no escapes, so spaces survive:
      // file="a b.bmp" gives a b.bmp. Resuming at close + 1 steps past the closing quote.
      const auto close = rest.find('"', i + 1);
      value = rest.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const auto space = rest.find(' ', i);
      // An unquoted value ends at the next space or at the end of the line. In "x=12 y=3" the key
      // x gets 12, and the scan goes on from the space before y.
      value = rest.substr(i, space == std::string::npos ? std::string::npos : space - i);
      i = space == std::string::npos ? rest.size() : space;
    }
    pairs[key] = value;
  }
  return pairs;
}

// Reads line by line, so a value holding a line break would be cut in two.
Descriptor ParseText(const std::string& text) {
  Descriptor d;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    const std::string tag = line.substr(0, space);
    // A line without a space is all tag. The empty string passed on then gives an empty map, where
    // substr(npos + 1) would wrap to 0 and parse the tag itself.
    const Attributes pairs = TextPairs(space == std::string::npos ? "" : line.substr(space + 1));
    if (tag == "info") d.info = pairs;
    if (tag == "common") d.common = pairs;
    if (tag == "page") d.pages.push_back(pairs.at("file"));
    // Tags are compared whole, so "chars" with its count and the "char" records do not mix.
    if (tag == "chars") d.declaredCount = Num(pairs, "count");
    if (tag == "char") d.chars.push_back(pairs);
  }
  return d;
}

Descriptor ParseXml(const std::string& text) {
  Descriptor d;
  QXmlStreamReader xml(QString::fromStdString(text));
  while (!xml.atEnd()) {
    // Only start elements carry attributes. Nesting is ignored: a page is recognised by its
    // element name wherever it stands.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    Attributes pairs;
    for (const auto& a : xml.attributes()) {
      // Qt hands over attribute values already unescaped, so &amp; in the file arrives here as a
      // plain ampersand and can be compared with the original name.
      pairs[a.name().toString().toStdString()] = a.value().toString().toStdString();
    }
    const std::string name = xml.name().toString().toStdString();
    if (name == "info") d.info = pairs;
    if (name == "common") d.common = pairs;
    if (name == "page") d.pages.push_back(pairs.at("file"));
    if (name == "chars") d.declaredCount = Num(pairs, "count");
    if (name == "char") d.chars.push_back(pairs);
  }
  // atEnd() also turns true on a parse error, so a malformed document leaves the loop quietly with
  // a partial Descriptor. This check is what reports it.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return d;
}

// Walks the binary form: the letters BMF, a version byte of 3, then blocks made of a type byte, a
// four-byte size and that many bytes of payload. The fields go under the names the text form uses.
Descriptor ParseBinary(const std::vector<std::uint8_t>& b) {
  Descriptor d;
  EXPECT_GE(b.size(), 4u);
  // The expectation above does not stop the function, so it has to return here before the header
  // bytes are indexed.
  if (b.size() < 4) return d;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "BMF");
  EXPECT_EQ(b[3], 3);
  // Assembles a little-endian unsigned number of the given byte count. The bytes 2C 01 give 0x2C +
  // (0x01 << 8) = 300.
  auto u = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
    return v;
  };
  // Sizes, offsets and advances are signed, so the two bytes FF FF must read as -1 and not as
  // 65535.
  auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(u(at, 2)); };
  // std::to_string promotes a byte to int, so a byte of 65 becomes "65" and not the letter A.
  auto s = [](auto v) { return std::to_string(v); };
  std::size_t at = 4;
  // A block header takes five bytes. A shorter remainder cannot be a block, so it ends the loop
  // and is caught by the check on the end position.
  while (at + 5 <= b.size()) {
    const int type = b[at];
    const std::uint32_t size = u(at + 1, 4);
    d.blocks.emplace_back(type, size);
    const std::size_t p = at + 5;
    // A block that claims more bytes than are left is recorded but not decoded. Since at still
    // points to its header, the check after the loop fails too.
    if (p + size > b.size()) break;
    if (type == 1) {
      d.info["size"] = s(i16(p));
      // The format numbers the bits from the top: bit 0 (smooth) is 0x80.
      const int bits = b[p + 2];
      // The shift binds tighter than the mask. A byte of 0xC0 gives 1 for smooth and for unicode,
      // and 0 for the other flags.
      d.info["smooth"] = s(bits >> 7 & 1);
      d.info["unicode"] = s(bits >> 6 & 1);
      d.info["italic"] = s(bits >> 5 & 1);
      d.info["bold"] = s(bits >> 4 & 1);
      d.info["fixedHeight"] = s(bits >> 3 & 1);
      d.info["reservedBits"] = s(bits & 0x07);
      d.info["charsetNumber"] = s(b[p + 3]);
      d.info["stretchH"] = s(u(p + 4, 2));
      // The two spacing bytes are joined with a comma because the text and XML forms hold them as
      // one value, such as 2,2.
      d.info["spacing"] = s(b[p + 11]) + "," + s(b[p + 12]);
      // The face name starts after the 14 fixed bytes and is read up to its terminating zero byte.
      d.info["face"] = std::string(reinterpret_cast<const char*>(&b[p + 14]));
    } else if (type == 2) {
      d.common["lineHeight"] = s(u(p, 2));
      d.common["base"] = s(u(p + 2, 2));
      d.common["scaleW"] = s(u(p + 4, 2));
      d.common["scaleH"] = s(u(p + 6, 2));
      d.common["pages"] = s(u(p + 8, 2));
      // Bit 7, the last as the format counts, is the low bit.
      d.common["packed"] = s(b[p + 10] & 1);
      d.common["reservedBits"] = s(b[p + 10] >> 1);
    } else if (type == 3) {
      // The names stand one after another, each closed by a zero byte, so the step is the name's
      // length plus one: "cyr.bmp" moves q on by 8.
      for (std::size_t q = p; q < p + size;) {
        d.pages.emplace_back(reinterpret_cast<const char*>(&b[q]));
        q += d.pages.back().size() + 1;
      }
    } else if (type == 4) {
      // Each char record takes 20 bytes. The condition keeps a partial record at the end of the
      // block from being read.
      for (std::size_t q = p; q + 20 <= p + size; q += 20) {
        d.chars.push_back({{"id", s(u(q, 4))},
                           {"x", s(u(q + 4, 2))},
                           {"y", s(u(q + 6, 2))},
                           {"width", s(u(q + 8, 2))},
                           {"height", s(u(q + 10, 2))},
                           {"xoffset", s(i16(q + 12))},
                           {"yoffset", s(i16(q + 14))},
                           {"xadvance", s(i16(q + 16))},
                           {"page", s(b[q + 18])},
                           {"chnl", s(b[q + 19])}});
      }
      // This form stores no count, so it is derived from the records. Comparing declaredCount with
      // chars.size() therefore proves nothing here; the block sizes do that work in the binary
      // cases.
      d.declaredCount = static_cast<long>(d.chars.size());
    }
    // Moves on by the declared size, not by the bytes decoded, so a block of another type is
    // stepped over and still listed in blocks.
    at = p + size;
  }
  EXPECT_EQ(at, b.size()) << "bytes after the last block";
  return d;
}

struct FormCase {
  const char* form;
  bool unicodeIds;
  bool png;
};

// googletest finds this overload by argument lookup and uses it to print the parameter; without it
// a failure would show the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.form << (c.unicodeIds ? " unicode" : " bytes") << (c.png ? " png" : " bmp");
}

// Parameterised tests are registered under the instantiation's prefix, as Forms/DescriptorTest.
// The plain TESTs further down that share the name DescriptorTest do not use this fixture and have
// no GetParam().
class DescriptorTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(DescriptorTest, EveryCharIsItsCellOfTheCellTable) {
  const FormCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {"--font",   "DejaVu Sans", "--charset",
                                   "RUSSIAN",  "--width",     "300",
                                   "--height", "200",         "--fnt",
                                   c.form,     "--fnt-ids",   c.unicodeIds ? "unicode" : "bytes",
                                   "--report", "-o",          "cyr"};
  if (c.png) args.push_back("--png");
  const auto run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;

  const std::string file = dir / "cyr.fnt";
  // Any form other than text and xml is taken for binary.
  const Descriptor d = std::string(c.form) == "text"  ? ParseText(cli_test::ReadText(file))
                       : std::string(c.form) == "xml" ? ParseXml(cli_test::ReadText(file))
                                                      : ParseBinary(cli_test::ReadBytes(file));
  // The cell table is named after cyr.bmp in the PNG cases as well.
  const TCharSizeArr table = cli_test::ReadCellTable(dir / "cyr.bmp.crd");

  EXPECT_EQ(d.info.at("face"), "DejaVu Sans");
  // 14 * 96 / 72 = 18.67, which rounds to 19.
  EXPECT_EQ(Num(d.info, "size"), 19);  // an em height of 14 points at 96 pixels per inch
  EXPECT_EQ(Num(d.info, "unicode"), c.unicodeIds ? 1 : 0);
  if (std::string(c.form) == "binary") {
    // The binary form holds the charset as a number where the other two hold its name. With
    // Unicode ids the number is 0 and the name is empty.
    EXPECT_EQ(Num(d.info, "charsetNumber"), c.unicodeIds ? 0 : 204);
    EXPECT_EQ(Num(d.info, "smooth"), 1);
    EXPECT_EQ(Num(d.info, "bold"), 0);
    EXPECT_EQ(Num(d.info, "italic"), 0);
    EXPECT_EQ(Num(d.info, "fixedHeight"), 0);
    EXPECT_EQ(Num(d.info, "reservedBits"), 0);
    EXPECT_EQ(Num(d.common, "reservedBits"), 0);
  } else {
    EXPECT_EQ(d.info.at("charset"), c.unicodeIds ? "" : "RUSSIAN");
  }
  EXPECT_EQ(d.info.at("spacing"), "2,2");
  EXPECT_EQ(Num(d.common, "lineHeight"), long(table[1].H) - 1);
  // The baseline is compared with the one the same run printed for --report, so the test needs no
  // font metrics of its own.
  EXPECT_EQ(std::to_string(Num(d.common, "base")), cli_test::ReportValue(run.out, "baseline"));
  EXPECT_EQ(Num(d.common, "scaleW"), 300);
  EXPECT_EQ(Num(d.common, "scaleH"), 200);
  EXPECT_EQ(Num(d.common, "pages"), 1);
  EXPECT_EQ(Num(d.common, "packed"), 0);
  EXPECT_EQ(d.pages, std::vector<std::string>{c.png ? "cyr.png" : "cyr.bmp"});

  // The byte behind every id, and every byte that must have a char.
  const TCodePageTable& cp1251 = CodePageTable(1251);
  std::map<std::uint32_t, int> byteOf;
  // Starts at 1: byte 0 is expected to have no char in either id mode.
  for (int code = 1; code < 256; ++code) {
    if (!c.unicodeIds) {
      byteOf[code] = code;
    } else if (cp1251[code] != kNoCharacter) {
      byteOf[static_cast<std::uint32_t>(cp1251[code])] = code;
    }
  }
  // Equal sizes, strictly rising ids and the lookup of every id below together prove a one-to-one
  // match: no char is missing, doubled or extra.
  ASSERT_EQ(d.chars.size(), byteOf.size());
  EXPECT_EQ(d.declaredCount, long(d.chars.size()));
  std::uint32_t previous = 0;
  for (const Attributes& ch : d.chars) {
    const auto id = static_cast<std::uint32_t>(Num(ch, "id"));
    // previous starts at 0, so this also rejects a first id of 0.
    EXPECT_GT(id, previous) << "ids ascending, each once";
    previous = id;
    // Must come before the lookup with operator[], which would insert an unknown id as byte 0 and
    // compare the char with the wrong cell.
    ASSERT_TRUE(byteOf.contains(id)) << id;
    const TCharSize& cell = table[byteOf[id]];
    EXPECT_EQ(Num(ch, "x"), long(cell.X)) << id;
    EXPECT_EQ(Num(ch, "y"), long(cell.Y)) << id;
    EXPECT_EQ(Num(ch, "width"), long(cell.W)) << id;
    EXPECT_EQ(Num(ch, "height"), long(cell.H)) << id;
    // The advance is the full cell width and both offsets are zero, so a reader that draws whole
    // cells side by side reproduces the atlas's own spacing.
    EXPECT_EQ(Num(ch, "xadvance"), long(cell.W)) << id;
    EXPECT_EQ(Num(ch, "xoffset"), 0);
    EXPECT_EQ(Num(ch, "yoffset"), 0);
    EXPECT_EQ(Num(ch, "page"), 0);
    // 15 sets all four channel bits: the glyph is not confined to a single colour channel.
    EXPECT_EQ(Num(ch, "chnl"), 15);
  }
  if (c.unicodeIds) {
    // The map was built from the project's own code page table, so one known pair is pinned here
    // by hand; otherwise an error in that table could pass unseen.
    EXPECT_TRUE(byteOf.contains(0x0410));  // byte 0xC0, CYRILLIC CAPITAL LETTER A
    EXPECT_EQ(byteOf[0x0410], 0xC0);
  }

  if (std::string(c.form) == "binary") {
    // info 14 bytes and the name, common 15, pages the name, chars 20 each.
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {1, 14 + std::string("DejaVu Sans").size() + 1},
        {2, 15},
        {3, d.pages.empty() ? 0 : d.pages[0].size() + 1},
        {4, 20 * std::uint32_t(byteOf.size())}};
    // For the byte-id case the sizes are 14 + 11 + 1 = 26 for info, 15 for common, 7 + 1 = 8 for
    // "cyr.bmp" and 20 * 255 = 5100 for the chars. Comparing the whole list also fixes the order
    // of the blocks and rules out further ones.
    EXPECT_EQ(d.blocks, expected);
  }
}

// Two cases a form instead of four: within each form both id modes and both image types occur
// once.
INSTANTIATE_TEST_SUITE_P(
    Forms, DescriptorTest,
    ::testing::Values(FormCase{"text", true, true}, FormCase{"text", false, false},
                      FormCase{"xml", true, false}, FormCase{"xml", false, true},
                      FormCase{"binary", true, true}, FormCase{"binary", false, false}),
    [](const auto& info) {
      // googletest allows only letters, digits and underscores in these names, and they must be
      // unique. The first case becomes textUnicodePng.
      return std::string(info.param.form) + (info.param.unicodeIds ? "Unicode" : "Bytes") +
             (info.param.png ? "Png" : "Bmp");
    });

// The info block's bit field byte by byte, for every combination of the
// flags the program sets: smooth 0x80, unicode 0x40, italic 0x20, bold 0x10.
struct InfoBitsCase {
  bool smooth, unicode, italic, bold;
  int byte;
};

void PrintTo(const InfoBitsCase& c, std::ostream* os) {
  *os << "smooth " << c.smooth << " unicode " << c.unicode << " italic " << c.italic << " bold "
      << c.bold;
}

class InfoBitsTest : public ::testing::TestWithParam<InfoBitsCase> {};

// Calls BMFontBinary directly and reads raw offsets, so the result does not depend on
// ParseBinary's own idea of the bit order.
TEST_P(InfoBitsTest, EachFlagAtItsBitCountedFromTheTop) {
  const InfoBitsCase& c = GetParam();
  TBMFont font;
  font.Face = "F";
  font.Pages = {"p.png"};
  font.Smooth = c.smooth;
  font.Unicode = c.unicode;
  font.Italic = c.italic;
  font.Bold = c.bold;
  const std::vector<std::uint8_t> b = BMFontBinary(font);
  ASSERT_GT(b.size(), 4u + 5u + 3u);
  ASSERT_EQ(b[4], 1);  // the info block comes first
  // The offset is 4 bytes of file header, 5 of block header and 2 of font size, which makes 11.
  EXPECT_EQ(b[4 + 5 + 2], c.byte);
  // The common block follows the info block's 14 bytes and "F\0"; packed is 0.
  const std::size_t common = 4 + 5 + 14 + 2;
  // 4 + 5 + 14 + 2 = 25 is where the common block's type byte must stand. If the info block
  // changed length, this stops the test before an unrelated byte is taken for the packed field.
  ASSERT_EQ(b[common], 2);
  EXPECT_EQ(b[common + 5 + 10], 0);
}

// No flag, each flag alone, one pair and all four. The single flags fix the place of each bit; the
// last case shows that they add up to 0xF0 without touching the low bits.
INSTANTIATE_TEST_SUITE_P(Flags, InfoBitsTest,
                         ::testing::Values(InfoBitsCase{false, false, false, false, 0x00},
                                           InfoBitsCase{true, false, false, false, 0x80},
                                           InfoBitsCase{false, true, false, false, 0x40},
                                           InfoBitsCase{false, false, true, false, 0x20},
                                           InfoBitsCase{false, false, false, true, 0x10},
                                           InfoBitsCase{true, true, false, false, 0xC0},
                                           InfoBitsCase{true, true, true, true, 0xF0}));

TEST(DescriptorTest, BoldAndItalicReachEveryForm) {
  TempDir dir;
  for (const char* form : {"text", "xml", "binary"}) {
    // The three runs share one directory, so each form gets its own output name and cannot be read
    // from an earlier run's file.
    const std::string name = std::string("styled-") + form;
    const auto run = RunCli(dir, {"--font", "DejaVu Sans", "--bold", "--italic", "--width", "256",
                                  "--fnt", form, "-o", name});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const std::string file = dir / (name + ".fnt");
    const Descriptor d = std::string(form) == "text"  ? ParseText(cli_test::ReadText(file))
                         : std::string(form) == "xml" ? ParseXml(cli_test::ReadText(file))
                                                      : ParseBinary(cli_test::ReadBytes(file));
    EXPECT_EQ(Num(d.info, "bold"), 1) << form;
    EXPECT_EQ(Num(d.info, "italic"), 1) << form;
    // No --fnt-ids is passed, so this also holds Unicode ids to be the default.
    EXPECT_EQ(Num(d.info, "unicode"), 1) << form;
  }
}

TEST(DescriptorTest, XmlEscapesTheFaceName) {
  // The fixture font's family is plain; a file of its own with an ampersand
  // in the family shows the escaping.
  TempDir dir;
  std::string bdf = cli_test::ReadText(std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf");
  const std::string family = "FAMILY_NAME \"Tiny & <Co>\"\n";
  // A replace of length 0 is an insertion: the new property goes in just before ENDPROPERTIES.
  bdf.replace(bdf.find("ENDPROPERTIES"), 0, family);
  // BDF states the number of properties up front, so the added one raises it from 5 to 6. The 17
  // is the length of "STARTPROPERTIES 5". If the fixture's count changes, find() returns npos and
  // replace() throws.
  bdf.replace(bdf.find("STARTPROPERTIES 5"), 17, "STARTPROPERTIES 6");
  cli_test::WriteText(dir / "amp.bdf", bdf);
  const auto run = RunCli(dir, {"--font-file", "amp.bdf", "--fnt", "xml", "-o", "amp"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  const Descriptor d = ParseXml(cli_test::ReadText(dir / "amp.fnt"));
  EXPECT_EQ(d.info.at("face"), "Tiny & <Co>");
}

// Page file names that a form can or cannot carry: each form either names
// the page exactly as a reader of that form reads it back, or refuses it
// before any file is written.
struct PageNameCase {
  const char* name;
  const char* form;
  const char* output;
  // May be just a part of the message, since it is matched as a substring.
  const char* refusal;  // nullptr: written, the page read back as output + ".bmp"
};

void PrintTo(const PageNameCase& c, std::ostream* os) {
  *os << c.name;
}

class PageNameTest : public ::testing::TestWithParam<PageNameCase> {};

TEST_P(PageNameTest, ReadBackAsNamedOrRefusedWithNothingWritten) {
  const PageNameCase& c = GetParam();
  TempDir dir;
  const auto run = RunCli(dir, {"--font-file", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf",
                                "--width", "128", "--fnt", c.form, "-o", c.output});
  if (c.refusal != nullptr) {
    EXPECT_EQ(run.exitCode, kExitUsage);
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.refusal));
    // The font is read from the fixtures directory, so an empty temporary directory shows that the
    // refused run left neither an image nor a descriptor.
    EXPECT_TRUE(dir.Entries().empty());
    return;
  }
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  const std::string file = dir / (std::string(c.output) + ".fnt");
  const Descriptor d = std::string(c.form) == "text"  ? ParseText(cli_test::ReadText(file))
                       : std::string(c.form) == "xml" ? ParseXml(cli_test::ReadText(file))
                                                      : ParseBinary(cli_test::ReadBytes(file));
  EXPECT_EQ(d.pages, std::vector<std::string>{std::string(c.output) + ".bmp"});
  EXPECT_EQ(d.common.count("lineHeight"), 1u) << "the lines after the page still read";
}

// What a form can carry follows from its syntax. Text has no escape for a quote and ends a record
// at a line break. XML can write both, but a reader turns a raw tab or line break in an attribute
// into a space, so XmlLineBreakAndTab passes only if they are written as character references. The
// bytes EF BF BF are the UTF-8 form of U+FFFF, while a lone E9 is not valid UTF-8. Binary ends a
// name at a zero byte, so quotes and line breaks pass.
INSTANTIATE_TEST_SUITE_P(
    Names, PageNameTest,
    ::testing::Values(
        PageNameCase{"TextPlain", "text", "a b", nullptr},
        PageNameCase{"TextQuote", "text", "say \"hi\"",
                     "--fnt text: the page file name 'say \"hi\".bmp' holds a double quote or a "
                     "line break, which the text form cannot carry; use --fnt xml or binary, or "
                     "another --output"},
        PageNameCase{"TextLineBreak", "text", "two\nlines", "holds a double quote or a line break"},
        PageNameCase{"XmlQuoteAndMarkup", "xml", "say \"hi\" & <go> 'now'", nullptr},
        PageNameCase{"XmlLineBreakAndTab", "xml", "two\nlines\tand\rmore", nullptr},
        PageNameCase{"XmlControl", "xml", "bell\a",
                     "--fnt xml: the page file name holds a control character or bytes that are "
                     "not UTF-8, which an XML document cannot carry; use --fnt binary"},
        PageNameCase{"XmlNotUtf8", "xml", "caf\xE9", "bytes that are not UTF-8"},
        PageNameCase{"XmlNoncharacter", "xml", "end\xEF\xBF\xBF",
                     "--fnt xml: the page file name holds the noncharacter U+FFFF, which an XML "
                     "document cannot carry; use --fnt binary"},
        PageNameCase{"XmlUtf8", "xml", "caf\xC3\xA9", nullptr},
        PageNameCase{"BinaryQuoteAndLineBreak", "binary", "say \"hi\"\nagain", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptorTest, TextFormRefusesAFaceNameWithAQuoteOthersCarryIt) {
  TBMFont font;
  font.Face = "Tiny \"Co\"";
  font.Pages = {"p.png"};
  try {
    BMFontText(font);
    // Reached only when BMFontText did not throw; without it an accepted name would pass the test
    // unnoticed.
    ADD_FAILURE() << "accepted";
  } catch (const EFieldError& e) {
    EXPECT_THAT(e.Message, HasSubstr("the face name 'Tiny \"Co\"' holds a double "
                                     "quote or a line break"));
  }
  // The same font object goes through the other two writers, which shows that the refusal belongs
  // to the text form and not to the name.
  EXPECT_EQ(ParseXml(BMFontXml(font)).info.at("face"), "Tiny \"Co\"");
  EXPECT_EQ(ParseBinary(BMFontBinary(font)).info.at("face"), "Tiny \"Co\"");
}

TEST(DescriptorTest, BinaryRefusesCellsBeyondSixteenBitsAndWritesNothing) {
  TempDir dir;
  // One character a row, rows 300-odd pixels apart: the last rows lie beyond
  // y = 65535, which only the text forms can hold.
  const auto run = RunCli(dir, {"--font", "DejaVu Sans", "--pixels", "300", "--width", "1", "--fnt",
                                "binary", "-o", "tall"});
  // At 300 pixels a row, row 219 would already start at 219 * 300 = 65700, past the 16-bit limit,
  // and the table has 256 entries.
  EXPECT_EQ(run.exitCode, kExitUsage);
  EXPECT_THAT(run.err, HasSubstr("--fnt binary: cell y "));
  EXPECT_THAT(run.err,
              HasSubstr("does not fit the binary form (0 to 65535); use --fnt text or xml"));
  EXPECT_TRUE(dir.Entries().empty());

  // The same arguments with only the form and its message-free outcome changed: the atlas itself
  // can be built, and the limit is the binary form's.
  const auto text = RunCli(dir, {"--font", "DejaVu Sans", "--pixels", "300", "--width", "1",
                                 "--fnt", "text", "-o", "tall"});
  EXPECT_EQ(text.exitCode, kExitOk) << text.err;
  const Descriptor d = ParseText(cli_test::ReadText(dir / "tall.fnt"));
  const TCharSizeArr table = cli_test::ReadCellTable(dir / "tall.bmp.crd");
  ASSERT_FALSE(d.chars.empty());
  // Confirms the premise of the test: the last cell really lies beyond what 16 bits hold, so the
  // refusal above was not for some smaller value.
  EXPECT_GT(table[255].Y, 65535u);
}

}  // namespace

namespace {

// The info and common fields say how the atlas was drawn: the charset that
// DEFAULT stood for, an em height as a negative size, italic for a slanted
// face, smooth only for smoothed glyphs, and the colour channels that are the
// same everywhere as zero or one.
struct InfoFieldCase {
  const char* name;
  std::vector<std::string> args;
  // Fields left out are not checked, so a case names just those it is about.
  Attributes info, common;  // the fields that must hold these values
};

void PrintTo(const InfoFieldCase& c, std::ostream* os) {
  *os << c.name;
}

class InfoFieldTest : public ::testing::TestWithParam<InfoFieldCase> {};

TEST_P(InfoFieldTest, SaysHowTheAtlasWasDrawn) {
  const InfoFieldCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.args;
  // These arguments are common to all cases and come after the case's own.
  args.insert(args.end(), {"--width", "256", "--fnt", "text", "-o", "f"});
  // The locale is set for the child process so that a case without --charset has a known default:
  // the first case expects RUSSIAN from it, whatever the machine's own locale is.
  const auto run = cli_test::RunProgram(dir, GLYPHLOOM_CLI, args, {"LC_ALL=ru_RU.UTF-8"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  const Descriptor d = ParseText(cli_test::ReadText(dir / "f.fnt"));
  // at() throws when the field is absent, so a missing field fails the test just as a wrong value
  // does.
  for (const auto& [key, value] : c.info) EXPECT_EQ(d.info.at(key), value) << key;
  for (const auto& [key, value] : c.common) EXPECT_EQ(d.common.at(key), value) << key;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// In the channel fields 0 means the channel holds the glyph, 3 that it is zero everywhere and 4
// that it is one everywhere. With FF0000 on FFFF00, red is FF in both colours and gives 4, green
// goes from 00 to FF and gives 0, and blue is 00 in both and gives 3. Frames break up all three,
// so they become 0. In the PNG case the shape is in alpha, which gives 0, while the colour
// channels keep the constant font colour: 4, 3, 3.
INSTANTIATE_TEST_SUITE_P(
    Fields, InfoFieldTest,
    ::testing::Values(
        InfoFieldCase{"DefaultCharsetByItsCodePage",
                      {"--font", "DejaVu Sans", "--fnt-ids", "bytes"},
                      {{"charset", "RUSSIAN"}, {"unicode", "0"}},
                      {}},
        // Positive: a reader that takes the sign draws the text mirrored.
        InfoFieldCase{"EmHeightIsPositive",
                      {"--font", "DejaVu Sans", "--pixels", "16"},
                      {{"size", "16"}, {"smooth", "1"}, {"italic", "0"}},
                      {}},
        // An italic face of fonts-liberation2 (packages.txt installs no
        // oblique DejaVu face).
        InfoFieldCase{
            "SlantedFaceIsItalic",
            {"--font-file", "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf"},
            {{"italic", "1"}, {"bold", "0"}},
            {}},
        InfoFieldCase{"PixelFontIsNotSmooth",
                      {"--font-file", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf"},
                      {{"smooth", "0"}},
                      {}},
        InfoFieldCase{
            "SharedComponentsOfAnOpaqueImage",
            {"--font", "DejaVu Sans", "--color", "FF0000", "--background", "FFFF00"},
            {},
            {{"alphaChnl", "4"}, {"redChnl", "4"}, {"greenChnl", "0"}, {"blueChnl", "3"}}},
        InfoFieldCase{
            "FramesCrossEveryComponent",
            {"--font", "DejaVu Sans", "--color", "FF0000", "--background", "FFFF00", "--frames"},
            {},
            {{"redChnl", "0"}, {"greenChnl", "0"}, {"blueChnl", "0"}}},
        InfoFieldCase{
            "PngKeepsTheFontColour",
            {"--font", "DejaVu Sans", "--color", "FF0000", "--png"},
            {},
            {{"alphaChnl", "0"}, {"redChnl", "4"}, {"greenChnl", "3"}, {"blueChnl", "3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
