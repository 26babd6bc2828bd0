#include "export/DeflateStrip.h"

#include <libdeflate.h>

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "platform/Exceptions.h"

namespace {

// libdeflate's level 5: on atlas pages within a few bytes in a thousand of
// zlib's default level, in a quarter of its time.
constexpr int kLevel = 5;

// The bits of a deflate stream, least significant first, zeros past its end.
class TBitReader {
 public:
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next n bits (n <= 32).
  std::uint32_t Peek(int n) const {
    const std::size_t byte = bit_ >> 3;
    std::uint64_t word = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&word, data_ + byte, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    } else {
      for (std::size_t i = 0; byte + i < size_ && i < 8; ++i) {
        word |= std::uint64_t{data_[byte + i]} << (8 * i);
      }
    }
    return static_cast<std::uint32_t>((word >> (bit_ & 7)) & ((std::uint64_t{1} << n) - 1));
  }
  void Skip(std::size_t n) { bit_ += n; }
  std::uint32_t Take(int n) {
    const std::uint32_t value = Peek(n);
    bit_ += static_cast<std::size_t>(n);
    return value;
  }
  // Whether 8 bytes are left from the current bit's byte on, and those 8
  // bytes from the current bit on: at least 57 bits.
  bool HasWord() const { return (bit_ >> 3) + 8 <= size_; }
  std::uint64_t Word() const {
    std::uint64_t word;
    std::memcpy(&word, data_ + (bit_ >> 3), 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word >> (bit_ & 7);
  }
  void Align() { bit_ = (bit_ + 7) & ~std::size_t{7}; }
  std::size_t Bit() const { return bit_; }
  bool Past() const { return bit_ > size_ * 8; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t bit_ = 0;
};

// A canonical Huffman code as one lookup on its longest code's bits: each
// entry is symbol << 4 | code length, 0 where no code begins so.
class THuffman {
 public:
  bool Build(const std::uint8_t* lengths, int count) {
    std::array<int, 16> counts{};
    for (int i = 0; i < count; ++i) ++counts[lengths[i]];
    counts[0] = 0;
    bits_ = 0;
    for (int length = 1; length < 16; ++length) {
      if (counts[length]) bits_ = length;
    }
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (int length = 1; length < 16; ++length) {
      code = (code + static_cast<std::uint32_t>(counts[length - 1])) << 1;
      next[length] = code;
    }
    table_.assign(std::size_t{1} << bits_, 0);
    for (int symbol = 0; symbol < count; ++symbol) {
      const int length = lengths[symbol];
      if (!length) continue;
      const std::uint32_t c = next[length]++;
      if (c >> length) return false;  // more codes than the lengths allow
      std::uint32_t reversed = 0;
      for (int b = 0; b < length; ++b) reversed |= (c >> b & 1) << (length - 1 - b);
      const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
      for (std::size_t at = reversed; at < table_.size(); at += std::size_t{1} << length) {
        table_[at] = entry;
      }
    }
    return true;
  }

  int Bits() const { return bits_; }
  // The entry for the code at the low bits of `word` (Bits() of them).
  std::uint16_t Entry(std::uint64_t word) const {
    return table_[word & ((std::uint64_t{1} << bits_) - 1)];
  }

  // The next symbol, or -1 where no code matches.
  int Decode(TBitReader& in) const {
    if (!bits_) return -1;
    const std::uint16_t entry = table_[in.Peek(bits_)];
    if (!(entry & 15)) return -1;
    in.Skip(entry & 15);
    return entry >> 4;
  }

 private:
  int bits_ = 0;
  std::vector<std::uint16_t> table_;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool DynamicCodes(TBitReader& in, THuffman& literals, THuffman& distances) {
  static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int literalCount = static_cast<int>(in.Take(5)) + 257;
  const int distanceCount = static_cast<int>(in.Take(5)) + 1;
  const int lengthCodes = static_cast<int>(in.Take(4)) + 4;
  std::array<std::uint8_t, 19> codeLengths{};
  for (int i = 0; i < lengthCodes; ++i)
    codeLengths[kOrder[i]] = static_cast<std::uint8_t>(in.Take(3));
  THuffman lengthCode;
  if (!lengthCode.Build(codeLengths.data(), 19)) return false;
  std::array<std::uint8_t, 320> lengths{};
  const int total = literalCount + distanceCount;
  for (int n = 0; n < total;) {
    const int symbol = lengthCode.Decode(in);
    if (symbol < 0 || in.Past()) return false;
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      repeat = 3 + static_cast<int>(in.Take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(in.Take(3));
    } else {
      repeat = 11 + static_cast<int>(in.Take(7));
    }
    if (n + repeat > total) return false;
    while (repeat--) lengths[n++] = value;
  }
  return literals.Build(lengths.data(), literalCount) &&
         distances.Build(lengths.data() + literalCount, distanceCount);
}

const THuffman& FixedCode(bool distances) {
  static const std::array<THuffman, 2> codes = [] {
    std::array<std::uint8_t, 288> lengths{};
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<THuffman, 2> made;
    made[0].Build(lengths.data(), 288);
    lengths.fill(5);
    made[1].Build(lengths.data(), 30);
    return made;
  }();
  return codes[distances ? 1 : 0];
}

// One symbol of a compressed block (a literal, a length with its distance,
// or the end code) bit by bit: 0 for a literal or a match, 1 at the end, -1
// where the bits are no code.
int SkipSymbol(TBitReader& in, const THuffman& literals, const THuffman& distances) {
  const int symbol = literals.Decode(in);
  if (symbol < 0 || in.Past() || symbol > 285) return -1;
  if (symbol < 256) return 0;
  if (symbol == 256) return 1;
  in.Skip(kLengthExtra[static_cast<std::size_t>(symbol - 257)]);
  const int distance = distances.Decode(in);
  if (distance < 0 || distance > 29) return -1;
  in.Skip(kDistanceExtra[static_cast<std::size_t>(distance)]);
  return 0;
}

// The symbols of a compressed block up to its end code. Where 8 bytes are
// ahead, symbols are taken from one load of them while a whole one fits in
// its 57 bits (a literal takes at most 15, a match at most 48).
bool SkipSymbols(TBitReader& in, const THuffman& literals, const THuffman& distances) {
  if (!literals.Bits()) return false;
  for (;;) {
    if (!in.HasWord()) {
      const int step = SkipSymbol(in, literals, distances);
      if (step != 0) return step == 1;
      continue;
    }
    const std::uint64_t word = in.Word();
    int used = 0;
    while (used <= 57 - 15) {
      const std::uint16_t entry = literals.Entry(word >> used);
      const int length = entry & 15, symbol = entry >> 4;
      if (!length || symbol > 285) return false;
      if (symbol < 256) {
        used += length;
        continue;
      }
      if (symbol == 256) {
        in.Skip(static_cast<std::size_t>(used + length));
        return !in.Past();
      }
      if (used + 48 > 57) break;  // the match is taken from the next load
      used += length + kLengthExtra[static_cast<std::size_t>(symbol - 257)];
      if (!distances.Bits()) return false;
      const std::uint16_t far = distances.Entry(word >> used);
      const int distance = far >> 4;
      if (!(far & 15) || distance > 29) return false;
      used += (far & 15) + kDistanceExtra[static_cast<std::size_t>(distance)];
    }
    in.Skip(static_cast<std::size_t>(used));
    if (in.Past()) return false;
  }
}

}  // namespace

TDeflateEnd FindDeflateEnd(const std::uint8_t* data, std::size_t size) {
  TBitReader in(data, size);
  THuffman literals, distances;
  for (;;) {
    const std::size_t header = in.Bit();
    const bool final = in.Take(1) != 0;
    const std::uint32_t type = in.Take(2);
    if (type == 0) {
      in.Align();
      const std::uint32_t length = in.Take(16);
      if (length != (~in.Take(16) & 0xFFFF)) return {};
      in.Skip(std::size_t{length} * 8);
    } else if (type == 1) {
      if (!SkipSymbols(in, FixedCode(false), FixedCode(true))) return {};
    } else if (type == 2) {
      if (!DynamicCodes(in, literals, distances) || !SkipSymbols(in, literals, distances))
        return {};
    } else {
      return {};
    }
    if (in.Past()) return {};
    if (final) return {true, header, in.Bit()};
  }
}

TStripDeflater::TStripDeflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
  if (!compressor_) throw std::bad_alloc();
}

TStripDeflater::~TStripDeflater() {
  libdeflate_free_compressor(compressor_);
}

std::vector<std::uint8_t> TStripDeflater::Deflate(const std::uint8_t* bytes, std::size_t size,
                                                  bool last) {
  scratch_.resize(libdeflate_deflate_compress_bound(compressor_, size));
  const std::size_t made =
      libdeflate_deflate_compress(compressor_, bytes, size, scratch_.data(), scratch_.size());
  if (made == 0) throw Exception("PNG encoder: deflate failed");
  std::vector<std::uint8_t> out(scratch_.begin(), scratch_.begin() + static_cast<long>(made));
  if (last) return out;
  const TDeflateEnd end = FindDeflateEnd(out.data(), out.size());
  if (!end.ok) throw Exception("PNG encoder: deflate failed");
  out[end.finalBlockBit >> 3] &= static_cast<std::uint8_t>(~(1u << (end.finalBlockBit & 7)));
  // The bits after the end up to the byte boundary are read as the next
  // block's header: zeros, an empty stored block's (not final, stored),
  // which ends at a byte boundary. Fewer than its 3 bits left take a zero
  // byte more.
  const std::size_t bytesUsed = (end.endBit + 7) / 8;
  out.resize(bytesUsed);
  if (end.endBit & 7) out.back() &= static_cast<std::uint8_t>((1u << (end.endBit & 7)) - 1);
  if (bytesUsed * 8 - end.endBit < 3) out.push_back(0);
  out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});  // its length 0 and that length's complement
  return out;
}
