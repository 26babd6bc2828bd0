// Strips deflated apart and joined: zlib inflates the joined bytes to the
// strips' bytes one after another, whatever blocks the compressor chose
// (stored for noise, fixed or dynamic codes for text and images) and
// wherever in its last byte a strip's stream ended.

#include "export/DeflateStrip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Raw deflate data inflated; empty with a failure when it is not one whole
// stream that ends with its last byte.
TBytes Inflate(const TBytes& deflated, std::size_t expected) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return {};
  TBytes out(expected + 1);
  stream.next_in = const_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the stream's end";
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

enum class TKind { Noise, Text, Image, Zeros };

TBytes Content(TKind kind, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  TBytes bytes(size);
  const std::string words = "the quick brown fox jumps over a lazy dog ";
  for (std::size_t i = 0; i < size; ++i) {
    switch (kind) {
      case TKind::Noise:
        bytes[i] = static_cast<std::uint8_t>(random());
        break;
      case TKind::Text:
        bytes[i] = static_cast<std::uint8_t>(words[(i * 7 + random() % 3) % words.size()]);
        break;
      case TKind::Image:
        // Rows of 300 with ink in runs, noise between: several kinds of block.
        bytes[i] = (i / 300) % 40 < 25 && (i % 300) % 50 < 20
                       ? static_cast<std::uint8_t>(random() % 256)
                       : 0;
        if (i > 400000 && i < 500000) bytes[i] = static_cast<std::uint8_t>(random());
        break;
      case TKind::Zeros:
        bytes[i] = 0;
        break;
    }
  }
  return bytes;
}

struct TCase {
  const char* name;
  TKind kind;
  std::size_t size;
};

class JoinedStrips : public ::testing::TestWithParam<TCase> {};

TEST_P(JoinedStrips, InflateToTheStripsOneAfterAnother) {
  const TCase c = GetParam();
  TStripDeflater deflater;
  TBytes joined, expected;
  for (unsigned strip = 0; strip < 3; ++strip) {
    const TBytes bytes = Content(c.kind, c.size + strip * 37, strip + 1);
    const TBytes deflated = deflater.Deflate(bytes.data(), bytes.size(), strip == 2);
    joined.insert(joined.end(), deflated.begin(), deflated.end());
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(Inflate(joined, expected.size()), expected);
  const TDeflateEnd end = FindDeflateEnd(joined.data(), joined.size());
  ASSERT_TRUE(end.ok);
  EXPECT_GE(joined.size() * 8, end.endBit);
  EXPECT_LE(joined.size() * 8 - end.endBit, 7u) << "the walk ends in the last byte";
}

INSTANTIATE_TEST_SUITE_P(Kinds, JoinedStrips,
                         ::testing::Values(TCase{"Noise", TKind::Noise, 70000},
                                           TCase{"Text", TKind::Text, 5000},
                                           TCase{"Image", TKind::Image, 900000},
                                           TCase{"Zeros", TKind::Zeros, 300000},
                                           TCase{"OneByte", TKind::Noise, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Short strips end at every bit of their last byte, among them the last
// three, where the empty stored block that follows takes a byte more.
TEST(JoinedStripsEnds, EveryBitOfTheLastByte) {
  TStripDeflater deflater;
  std::set<std::size_t> endings;
  for (std::size_t size = 1; size < 200; ++size) {
    const TBytes first = Content(TKind::Text, size, static_cast<unsigned>(size));
    const TBytes second = Content(TKind::Noise, 50, 7);
    const TBytes open = deflater.Deflate(first.data(), first.size(), false);
    const TBytes last = deflater.Deflate(second.data(), second.size(), true);
    const TBytes whole = deflater.Deflate(first.data(), first.size(), true);
    const TDeflateEnd end = FindDeflateEnd(whole.data(), whole.size());
    ASSERT_TRUE(end.ok);
    endings.insert(end.endBit % 8);
    TBytes joined = open;
    joined.insert(joined.end(), last.begin(), last.end());
    TBytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_EQ(Inflate(joined, expected.size()), expected) << size << " bytes";
  }
  EXPECT_EQ(endings.size(), 8u);
}

// A stream cut short, or bytes that are no stream, have no end.
TEST(FindDeflateEnd, RefusesWhatIsNoWholeStream) {
  TStripDeflater deflater;
  const TBytes bytes = Content(TKind::Image, 100000, 3);
  const TBytes deflated = deflater.Deflate(bytes.data(), bytes.size(), true);
  ASSERT_TRUE(FindDeflateEnd(deflated.data(), deflated.size()).ok);
  EXPECT_FALSE(FindDeflateEnd(deflated.data(), deflated.size() / 2).ok);
  const TBytes reserved = {0x07};  // a block of the reserved type 3
  EXPECT_FALSE(FindDeflateEnd(reserved.data(), reserved.size()).ok);
  const TBytes badStored = {0x00, 0x05, 0x00, 0x00, 0x00};  // length without its complement
  EXPECT_FALSE(FindDeflateEnd(badStored.data(), badStored.size()).ok);
}

}  // namespace
