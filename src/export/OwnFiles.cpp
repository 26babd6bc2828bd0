#include "export/OwnFiles.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "atlas/CharSize.h"
#include "export/AtlasFiles.h"
#include "export/BMFont.h"
#include "export/Depfile.h"
#include "export/PngFile.h"
#include "platform/RunTime.h"
#include "platform/Temporaries.h"

namespace {

// The first `limit` bytes of a regular file; nothing for anything else (a
// pipe is never opened, so nothing waits on it).
std::vector<std::uint8_t> FileStart(const std::string& path, std::size_t limit) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Its chunks before the image data, looking for Software = Glyphloom.
bool IsOwnPng(const std::vector<std::uint8_t>& bytes) {
  if (!IsPng(bytes)) return false;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::size_t length = U32At(bytes, at);
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tEXt" && length == kPngSoftwareText.size() && at + 8 + length <= bytes.size() &&
        std::memcmp(bytes.data() + at + 8, kPngSoftwareText.data(), length) == 0) {
      return true;
    }
    at += 12 + length;
  }
  return false;
}

// Where a PNG says whose it is: in its first chunks.
constexpr std::size_t kPngHead = 4096;
// Where a descriptor names its pages: near its start in every form.
constexpr std::size_t kDescriptorHead = 16u << 20;

bool IsOwnPngFile(const std::string& path) {
  return IsOwnPng(FileStart(path, kPngHead));
}

}  // namespace

bool WrittenByGlyphloom(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileStart(path, kDescriptorHead);
  if (IsPng(bytes)) return IsOwnPng(bytes);
  const std::string folder = FolderOf(path);
  for (const std::string& name : BMFontPageNames(bytes)) {
    if (name.find('/') == std::string::npos && IsOwnPngFile(folder + "/" + name)) return true;
  }
  return false;
}

bool GridWrittenByGlyphloom(const std::string& imageName) {
  if (IsOwnPngFile(SiblingFileName(imageName, ".png"))) return true;
  const std::vector<std::uint8_t> image = FileStart(imageName, 2);
  if (image.size() != 2 || image[0] != 'B' || image[1] != 'M') return false;
  const std::vector<std::uint8_t> table = FileStart(imageName + ".crd", sizeof(TCharSizeArr) + 1);
  if (table.size() != sizeof(TCharSizeArr)) return false;
  TCharSizeArr cells;
  std::memcpy(cells.data(), table.data(), sizeof cells);
  const std::vector<std::uint8_t> listing = FileStart(imageName + ".txt", 1u << 20);
  const std::string_view text(reinterpret_cast<const char*>(listing.data()), listing.size());
  constexpr std::string_view kHeading = "Font coordinates:\r\n";
  if (!text.starts_with(kHeading)) return false;
  // Each entry's line begins with its place in the table as the cell table
  // holds it.
  std::size_t at = kHeading.size();
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const std::string start = "char(" + IntToStr(static_cast<std::int64_t>(n)) +
                              ") X=" + IntToStr(static_cast<std::int64_t>(cells[n].X)) +
                              " Y=" + IntToStr(static_cast<std::int64_t>(cells[n].Y)) + " ";
    if (text.substr(at, start.size()) != start) return false;
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    at = end + 2;
  }
  return at == text.size();
}

bool MadeByDepfileRule(const std::string& depfile, const std::string& path) {
  const std::optional<std::string> name = MakeName(path);
  if (!name) return false;
  const std::vector<std::uint8_t> bytes = FileStart(depfile, 1u << 20);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The targets: the first line up to its colon; a colon of a name is never
  // followed by a space there.
  const std::string_view line = text.substr(0, text.find('\n'));
  const std::size_t colon =
      line.find(": ") != std::string_view::npos ? line.find(": ") : line.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string targets = " " + std::string(line.substr(0, colon)) + " ";
  return targets.find(" " + *name + " ") != std::string::npos;
}
