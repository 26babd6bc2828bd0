#pragma once
// Deflate in strips that join into one stream: each strip is compressed on
// its own by libdeflate (whole-buffer, several times faster than zlib at the
// same ratio), and every strip but the last is left open, so that the next
// strip's bytes can follow it.

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

// A thread's compressor, used for one strip after another.
class TStripDeflater {
 public:
  TStripDeflater();
  ~TStripDeflater();
  TStripDeflater(const TStripDeflater&) = delete;
  TStripDeflater& operator=(const TStripDeflater&) = delete;

  // `size` bytes as raw deflate data. With `last` false the stream is left
  // open: its final block is marked as not final and an empty stored block
  // follows it, so it ends on a byte boundary and goes on in whatever
  // deflate data is put after it.
  std::vector<std::uint8_t> Deflate(const std::uint8_t* bytes, std::size_t size, bool last);

 private:
  libdeflate_compressor* compressor_;
  std::vector<std::uint8_t> scratch_;
};

// Where a raw deflate stream's final block starts and where it ends, in bits
// from the first byte; found by walking its blocks. `ok` is false when the
// bytes are not a whole deflate stream.
struct TDeflateEnd {
  bool ok = false;
  std::size_t finalBlockBit = 0;
  std::size_t endBit = 0;
};
TDeflateEnd FindDeflateEnd(const std::uint8_t* data, std::size_t size);
