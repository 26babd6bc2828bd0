/*
 * Loads a descriptor and its page images into one TAtlas. The descriptor is read whole, its first
 * bytes pick one of four parsers, and each page it names is then read and decoded in the
 * descriptor's order. Failures in parsing or decoding are caught and thrown again with the path of
 * the file at fault in front.
 */
#include "AtlasReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

// The tests' readers of the descriptor forms and of PNG pages, written from
// the formats' descriptions.
#include "DescriptorReaders.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string DescriptorForm(const std::vector<std::uint8_t>& bytes) {
  // The cut at the file's size keeps the range valid for files shorter than five bytes; an empty
  // one matches no prefix and counts as text.
  const std::string start(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 5));
  if (start.starts_with("BMF")) return "binary";
  if (start.starts_with("<")) return "xml";
  if (start.starts_with("{")) return "json";
  return "text";
}

TAtlas ReadAtlas(const std::filesystem::path& descriptor, const std::string& fieldType, int range) {
  using namespace descriptor_test;
  const std::vector<std::uint8_t> bytes = ReadFile(descriptor);
  const std::string form = DescriptorForm(bytes), text(bytes.begin(), bytes.end());
  TAtlas atlas;
  try {
    atlas.Font = form == "binary" ? ReadBinaryForm(bytes)
                 : form == "xml"  ? ReadXmlForm(text)
                 : form == "json" ? ReadJsonForm(text)
                                  : ReadTextForm(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(descriptor.string() + ": not a descriptor of the " + form + " form (" +
                             e.what() + ")");
  }
  // The readers take what they find; a file without a page of any size is
  // no atlas.
  if (atlas.Font.Pages.empty() || atlas.Font.ScaleW <= 0 || atlas.Font.ScaleH <= 0) {
    throw std::runtime_error(descriptor.string() + ": not a descriptor of the " + form +
                             " form (no pages of any size)");
  }
  // Type and range are replaced together: a descriptor range of 4 stays against an argument of 8.
  if (atlas.Font.DistanceRange <= 0 && range > 0) {
    atlas.Font.FieldType = fieldType;
    atlas.Font.DistanceRange = range;
  }
  // Worked out after the fill-in above, so a binary descriptor read with "sdf" and 4 counts as a
  // single field.
  const bool singleField = atlas.Font.DistanceRange > 0 &&
                           (atlas.Font.FieldType == "sdf" || atlas.Font.FieldType == "psdf");
  for (const std::string& name : atlas.Font.Pages) {
    const std::filesystem::path page = descriptor.parent_path() / name;
    try {
      atlas.Pages.push_back(singleField ? ReadSingleFieldPage(ReadFile(page))
                                        : ReadFieldPage(ReadFile(page)));
    } catch (const std::exception& e) {
      throw std::runtime_error(page.string() + ": " + e.what());
    }
  }
  return atlas;
}
