// The cell table file: the table's 8192 bytes under the image name + ".crd".

#include "export/CellTableFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ExportFixtures.h"

namespace {

using exporttest::ReadFile;
using exporttest::TTempDir;

struct RecordCase {
  int entry;
  TCharSize cell;
  const char* bytes;  // the record in file order, as hex
};

// Writes two upper-case digits per byte with single spaces between, the form of RecordCase::bytes.
// Taking bytes as unsigned char keeps b >> 4 within 0 to 15 as an index.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

class CellTableRecordTest : public ::testing::TestWithParam<RecordCase> {};

// Cells of a 512 x 256 atlas with a cell height of 17.
TEST_P(CellTableRecordTest, RecordBytesAtOffset32TimesCode) {
  const RecordCase& c = GetParam();
  // Value-initialised, so every record but the one set below must come out as 32 zero bytes.
  TCharSizeArr table{};
  table[c.entry] = c.cell;
  TTempDir dir;
  WriteCellTableFile(dir / "atlas.bmp", table);
  const auto file = ReadFile(dir / "atlas.bmp.crd");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 8192u);
  // Code 66 starts at byte 2112 and code 255 at 8160, the last 32 bytes of the file.
  EXPECT_EQ(Hex(file->substr(32 * c.entry, 32)), c.bytes);
  for (int k = 0; k < 256; ++k) {
    if (k != c.entry) {
      EXPECT_EQ(file->substr(32 * k, 32), std::string(32, '\0')) << "record " << k;
    }
  }
}

// Four 32-bit integers are followed by four floats, all little-endian: 8 / 512 is 0x3C800000 as a
// float, so 00 00 80 3C. For code 66 the last two floats are the far edges, (10 + 7) / 512 and (19
// + 17) / 256. In code 255, -0.0 must keep its sign bit.
INSTANTIATE_TEST_SUITE_P(
    Atlas512x256, CellTableRecordTest,
    ::testing::Values(RecordCase{1,
                                 {0, 0, 8, 17, 0.0f, 0.0f, 8.0f / 512, 17.0f / 256},
                                 "00 00 00 00 00 00 00 00 08 00 00 00 11 00 00 00 "
                                 "00 00 00 00 00 00 00 00 00 00 80 3C 00 00 88 3D"},
                      RecordCase{
                          66,
                          {10, 19, 7, 17, 10.0f / 512, 19.0f / 256, 17.0f / 512, 36.0f / 256},
                          "0A 00 00 00 13 00 00 00 07 00 00 00 11 00 00 00 "
                          "00 00 A0 3C 00 00 98 3D 00 00 08 3D 00 00 10 3E"},
                      RecordCase{255,
                                 {0xFFFFFFFFu, 0x01020304u, 0, 0, -0.0f, 1.0f, 2.0f, 0.5f},
                                 "FF FF FF FF 04 03 02 01 00 00 00 00 00 00 00 00 "
                                 "00 00 00 80 00 00 80 3F 00 00 00 40 00 00 00 3F"}));

TEST(CellTableFile, ReadBackEqualsTheTableBitForBit) {
  const TCharSizeArr table = exporttest::VariedTable();
  TTempDir dir;
  WriteCellTableFile(dir / "atlas.bmp", table);
  const auto file = ReadFile(dir / "atlas.bmp.crd");
  ASSERT_TRUE(file);
  // The size must hold before the memcpy, which reads sizeof back bytes from the file's text.
  ASSERT_EQ(file->size(), sizeof(TCharSizeArr));
  TCharSizeArr back;
  std::memcpy(back.data(), file->data(), sizeof back);
  // Bytes are compared because float equality would take -0.0 for 0.0.
  EXPECT_EQ(std::memcmp(back.data(), table.data(), sizeof back), 0);
  EXPECT_EQ(file->substr(0, 32), std::string(32, '\0'));
}

TEST(CellTableFile, ReplacesALongerFileWholeAndKeepsTheImageSuffix) {
  TTempDir dir;
  // The old file is longer than 8192 bytes, so overwriting without truncating would leave its tail
  // and fail the size check.
  exporttest::WriteFile(dir / "atlas.bmp.crd", std::string(20000, '\xAA'));
  const TCharSizeArr table = exporttest::VariedTable();
  WriteCellTableFile(dir / "atlas.bmp", table);
  const auto file = ReadFile(dir / "atlas.bmp.crd");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 8192u);
  EXPECT_EQ(std::memcmp(file->data(), table.data(), 8192), 0);
  // Nothing but the one file: no "atlas.crd", no image file.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename(), "atlas.bmp.crd");
    ++count;
  }
  EXPECT_EQ(count, 1);
}

}  // namespace
