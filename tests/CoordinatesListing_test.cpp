// The coordinates listing: 257 CR LF lines under the image name + ".txt",
// read back and compared with the table and with the cell table file.

#include "export/CoordinatesListing.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "export/CellTableFile.h"
#include "platform/Exceptions.h"
#include "platform/RunTime.h"

namespace {

using exporttest::ReadFile;
using exporttest::TTempDir;

class TSeparatorGuard {
 public:
  explicit TSeparatorGuard(char separator) : saved_(DecimalSeparator) {
    DecimalSeparator = separator;
  }
  ~TSeparatorGuard() { DecimalSeparator = saved_; }

 private:
  char saved_;
};

std::string Listing(const TCharSizeArr& table) {
  TTempDir dir;
  WriteCoordinatesListing(dir / "atlas.bmp", table);
  const auto text = ReadFile(dir / "atlas.bmp.txt");
  return text.value_or("<no file atlas.bmp.txt>");
}

// The lines without their CR LF ends; a line end that is not CR LF, or text
// after the last one, fails the test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line break in: " << line;
  }
  return lines;
}

// One line of the listing, taken apart by its labels.
struct ParsedLine {
  std::uint32_t index = 0;
  TCharSize cell{};
};

float ParseFloat(std::string text, char separator) {
  for (char& c : text) {
    if (c == separator) c = '.';
  }
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
  return value;
}

std::uint32_t ParseUnsigned(const std::string& text) {
  std::uint32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
  return value;
}

std::vector<ParsedLine> ParseListing(const std::string& text, char separator) {
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.size(), 257u);
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], "Font coordinates:");
  const std::string sep = separator == '.' ? "\\." : std::string(1, separator);
  // Integers: digits, no sign, no leading zero. Floats: "0", or an optional
  // minus, digits, decimals after the separator, an exponent after "E".
  const std::string u = "(0|[1-9][0-9]*)";
  const std::string f = "(0|-?[0-9]+(?:" + sep + "[0-9]+)?(?:E-?[1-9][0-9]*)?)";
  const std::regex form("char\\(" + u + "\\) X=" + u + " Y=" + u + " W=" + u + " H=" + u +
                        " TX1=" + f + " TY1=" + f + " TX2=" + f + " TY2=" + f);
  std::vector<ParsedLine> parsed;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, form)) {
      ADD_FAILURE() << "line " << i + 1 << " is not of the listing's form: " << lines[i];
      continue;
    }
    ParsedLine p;
    p.index = ParseUnsigned(m[1]);
    p.cell = {ParseUnsigned(m[2]),         ParseUnsigned(m[3]),         ParseUnsigned(m[4]),
              ParseUnsigned(m[5]),         ParseFloat(m[6], separator), ParseFloat(m[7], separator),
              ParseFloat(m[8], separator), ParseFloat(m[9], separator)};
    parsed.push_back(p);
  }
  return parsed;
}

// A float read back from the text equals the stored one; negative zero comes
// back as zero.
void ExpectSameFloat(float back, float stored, const char* field, std::uint32_t entry) {
  const float expected = stored == 0 ? 0.0f : stored;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(expected))
      << field << " of entry " << entry << ": read " << back << ", stored " << stored;
}

void ExpectSameEntries(const std::vector<ParsedLine>& parsed, const TCharSizeArr& table) {
  ASSERT_EQ(parsed.size(), 256u);
  for (std::uint32_t n = 0; n < 256; ++n) {
    const ParsedLine& p = parsed[n];
    const TCharSize& c = table[n];
    EXPECT_EQ(p.index, n);
    EXPECT_EQ(p.cell.X, c.X) << "entry " << n;
    EXPECT_EQ(p.cell.Y, c.Y) << "entry " << n;
    EXPECT_EQ(p.cell.W, c.W) << "entry " << n;
    EXPECT_EQ(p.cell.H, c.H) << "entry " << n;
    ExpectSameFloat(p.cell.TX1, c.TX1, "TX1", n);
    ExpectSameFloat(p.cell.TY1, c.TY1, "TY1", n);
    ExpectSameFloat(p.cell.TX2, c.TX2, "TX2", n);
    ExpectSameFloat(p.cell.TY2, c.TY2, "TY2", n);
  }
}

// ---- The example lines -----------------------------------------------------

struct LineCase {
  int entry;
  TCharSize cell;
  const char* line;
};

class ListingLineTest : public ::testing::TestWithParam<LineCase> {};

// Cells of a 512 x 256 atlas with a cell height of 17.
TEST_P(ListingLineTest, LineOfTheEntry) {
  TSeparatorGuard dot('.');
  const LineCase& c = GetParam();
  TCharSizeArr table{};
  table[c.entry] = c.cell;
  const std::vector<std::string> lines = Lines(Listing(table));
  ASSERT_EQ(lines.size(), 257u);
  EXPECT_EQ(lines[0], "Font coordinates:");
  EXPECT_EQ(lines[1 + c.entry], c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Atlas512x256, ListingLineTest,
    ::testing::Values(
        LineCase{0, {}, "char(0) X=0 Y=0 W=0 H=0 TX1=0 TY1=0 TX2=0 TY2=0"},
        LineCase{1,
                 {0, 0, 8, 17, 0.0f, 0.0f, 8.0f / 512, 17.0f / 256},
                 "char(1) X=0 Y=0 W=8 H=17 TX1=0 TY1=0 TX2=0.015625 TY2=0.06640625"},
        LineCase{66,
                 {10, 19, 7, 17, 10.0f / 512, 19.0f / 256, 17.0f / 512, 36.0f / 256},
                 "char(66) X=10 Y=19 W=7 H=17 TX1=0.01953125 TY1=0.07421875 TX2=0.033203125 "
                 "TY2=0.140625"},
        LineCase{255,
                 {4294967295u, 1000000, 0, 0, -0.0f, 1.5f, 1.0f / 10000, 1.0f / 3},
                 "char(255) X=4294967295 Y=1000000 W=0 H=0 TX1=0 TY1=1.5 TX2=9.99999974737875E-5 "
                 "TY2=0.333333343267441"}));

// ---- Read back --------------------------------------------------------------

class ListingRoundTripTest : public ::testing::TestWithParam<char> {};

TEST_P(ListingRoundTripTest, EveryValueReadsBackAsStored) {
  const char separator = GetParam();
  TSeparatorGuard guard(separator);
  const TCharSizeArr table = exporttest::VariedTable();
  const std::string text = Listing(table);
  // Only the separator in force is used, and no other byte outside ASCII.
  EXPECT_EQ(text.find(separator == '.' ? ',' : '.'), std::string::npos);
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  ExpectSameEntries(ParseListing(text, separator), table);
}

INSTANTIATE_TEST_SUITE_P(Separators, ListingRoundTripTest, ::testing::Values('.', ','),
                         [](const auto& info) { return info.param == '.' ? "Dot" : "Comma"; });

TEST(CoordinatesListing, DescribesTheSameEntriesAsTheCellTableFile) {
  TSeparatorGuard dot('.');
  const TCharSizeArr table = exporttest::VariedTable();
  TTempDir dir;
  WriteCellTableFile(dir / "atlas.bmp", table);
  WriteCoordinatesListing(dir / "atlas.bmp", table);
  const auto crd = ReadFile(dir / "atlas.bmp.crd");
  const auto txt = ReadFile(dir / "atlas.bmp.txt");
  ASSERT_TRUE(crd && txt);
  ASSERT_EQ(crd->size(), sizeof(TCharSizeArr));
  TCharSizeArr fromCrd;
  std::memcpy(fromCrd.data(), crd->data(), sizeof fromCrd);
  ExpectSameEntries(ParseListing(*txt, '.'), fromCrd);
}

TEST(CoordinatesListing, ReplacesALongerFileWhole) {
  TSeparatorGuard dot('.');
  TTempDir dir;
  exporttest::WriteFile(dir / "atlas.bmp.txt", std::string(100000, 'x'));
  const TCharSizeArr table{};
  WriteCoordinatesListing(dir / "atlas.bmp", table);
  const auto text = ReadFile(dir / "atlas.bmp.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(Lines(*text).size(), 257u);
  EXPECT_EQ(text->find('x'), std::string::npos);
}

// ---- Block writes the system takes only in part ------------------------------

// Under a file size limit the listing stops where the limit lies: the failure
// is the system's code (EFBIG, 27), never "Disk full", and the listing that
// was there before is kept. A limit inside the last, partly filled
// block fails at the close; a limit of the listing's length is no failure.
class ListingSizeLimitTest : public ::testing::TestWithParam<int> {};

TEST_P(ListingSizeLimitTest, StopsAtTheLimitWithTheSystemCodeAndKeepsTheOldListing) {
  TSeparatorGuard dot('.');
  const TCharSizeArr table = exporttest::VariedTable();
  const std::string full = Listing(table);
  ASSERT_GT(full.size() % 128, 0u) << "the last block must be partly filled";
  const std::size_t cases[] = {
      0, 1000, 128 * 20, (full.size() / 128) * 128, full.size() - 1, full.size()};
  const std::size_t limit = cases[GetParam()];
  TTempDir dir;
  exporttest::WriteFile(dir / "atlas.bmp.txt", "old");
  std::optional<int> code;
  {
    exporttest::TFileSizeLimit fsize(limit);
    try {
      WriteCoordinatesListing(dir / "atlas.bmp", table);
    } catch (const EInOutError& e) {
      code = e.ErrorCode;
      EXPECT_EQ(e.Message, "I/O error 27");
    }
  }
  const auto written = ReadFile(dir / "atlas.bmp.txt");
  ASSERT_TRUE(written);
  if (limit == full.size()) {
    EXPECT_FALSE(code) << "failed with code " << *code;
    EXPECT_EQ(*written, full);
  } else {
    EXPECT_EQ(code, 27);
    EXPECT_EQ(*written, "old") << "a listing cut short replaced the old one";
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, ListingSizeLimitTest, ::testing::Range(0, 6));

}  // namespace
