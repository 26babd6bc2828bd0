/*
 * Turns encoded descriptors and PNG pages back into TBMFont and TPage values that a test can
 * compare. The text and XML readers reduce their input to tags with attributes and share FromTags;
 * the binary reader walks typed blocks, and the JSON reader first builds a TJson tree. In the tag
 * and binary forms the page count must come before the page names, because it sizes the list they
 * are stored in. The PNG helpers decode through libpng's simplified API, the field readers
 * building on ReadRgbaPage. Failures are reported by exceptions, so a test needs no status to
 * check.
 */
#pragma once
// The tests' own readers of the four descriptor forms and of PNG pages,
// written from the formats' descriptions, not from the encoders: each gives
// the descriptor back as a TBMFont, the pages as coverage planes.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "export/BMFont.h"
#include "pack/Pages.h"

namespace descriptor_test {

using TTags = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// "name key=value key="quoted value"" per tag, for the text and XML forms.
inline std::map<std::string, std::string> Attributes(const std::string& text) {
  std::map<std::string, std::string> values;
  // Group 2 is the whole value and group 3 the inside of a quoted one. Testing whether group 3
  // matched, not whether it is empty, lets face="" give an empty string instead of two quotes. An
  // unquoted value ends at a space, quote, slash or >, so padding=1,2,3,4 is kept whole.
  static const std::regex pair(R"re(([A-Za-z]+)=("([^"]*)"|[^ "/>]+))re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator();
       ++it) {
    // Assignment means that the last of two equal keys wins.
    values[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
  }
  return values;
}

// A missing key throws with its name, so a dropped attribute fails the test instead of passing as
// 0.
inline int Int(const std::map<std::string, std::string>& a, const std::string& key) {
  const auto found = a.find(key);
  if (found == a.end()) throw std::runtime_error("no " + key);
  return std::stoi(found->second);
}

inline void Pair(const std::string& text, int& a, int& b) {
  if (std::sscanf(text.c_str(), "%d,%d", &a, &b) != 2) throw std::runtime_error("pair " + text);
}

// Fills `font` from tags named as both text forms name them.
inline TBMFont FromTags(const TTags& tags) {
  TBMFont f;
  f.Pages.clear();
  // Tags are taken in document order, and one with a name not handled below is passed over, so
  // container elements need no case of their own.
  for (const auto& [tag, a] : tags) {
    if (tag == "info") {
      f.Face = a.at("face");
      f.Size = Int(a, "size");
      f.Bold = Int(a, "bold"), f.Italic = Int(a, "italic"), f.Unicode = Int(a, "unicode");
      f.Smooth = Int(a, "smooth"), f.Aa = Int(a, "aa"), f.StretchH = Int(a, "stretchH");
      std::sscanf(a.at("padding").c_str(), "%d,%d,%d,%d", &f.Padding[0], &f.Padding[1],
                  &f.Padding[2], &f.Padding[3]);
      Pair(a.at("spacing"), f.SpacingH, f.SpacingV);
      f.Outline = Int(a, "outline");
    } else if (tag == "common") {
      f.LineHeight = Int(a, "lineHeight"), f.Base = Int(a, "base");
      f.ScaleW = Int(a, "scaleW"), f.ScaleH = Int(a, "scaleH");
      // Sizes the list from the declared count, so that the page tags can then be stored by id in
      // whatever order they come.
      f.Pages.resize(static_cast<std::size_t>(Int(a, "pages")));
      f.Packed = Int(a, "packed");
      f.AlphaChnl = Int(a, "alphaChnl"), f.RedChnl = Int(a, "redChnl");
      f.GreenChnl = Int(a, "greenChnl"), f.BlueChnl = Int(a, "blueChnl");
    } else if (tag == "distanceField") {
      // This tag is optional: without it both fields keep the defaults of TBMFont.
      f.FieldType = a.at("fieldType");
      f.DistanceRange = Int(a, "distanceRange");
    } else if (tag == "page") {
      // at() throws when the id is not below the declared count, which is also what happens if a
      // page tag comes before common.
      f.Pages.at(static_cast<std::size_t>(Int(a, "id"))) = a.at("file");
    } else if (tag == "char") {
      TBMChar c;
      // Read as unsigned because ids may use all 32 bits: 4294967295 fits here, while Int would
      // throw out of range.
      c.Id = static_cast<std::uint32_t>(std::stoul(a.at("id")));
      c.X = Int(a, "x"), c.Y = Int(a, "y"), c.Width = Int(a, "width"), c.Height = Int(a, "height");
      c.XOffset = Int(a, "xoffset"), c.YOffset = Int(a, "yoffset"), c.XAdvance = Int(a, "xadvance");
      c.Page = Int(a, "page"), c.Chnl = Int(a, "chnl");
      f.Chars.push_back(c);
    } else if (tag == "kerning") {
      f.Kernings.push_back({static_cast<std::uint32_t>(Int(a, "first")),
                            static_cast<std::uint32_t>(Int(a, "second")), Int(a, "amount")});
    }
  }
  return f;
}

inline TBMFont ReadTextForm(const std::string& text) {
  TTags tags;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Without a space find gives npos, so the whole line becomes the tag and its attributes are
    // empty.
    const std::string tag = line.substr(0, line.find(' '));
    tags.emplace_back(tag, Attributes(line.substr(tag.size())));
  }
  return FromTags(tags);
}

inline TBMFont ReadXmlForm(const std::string& text) {
  TTags tags;
  // A letter must follow the <, which leaves out closing tags and the <?xml line; a self-closing
  // element matches like an opening one, its slash ignored by Attributes.
  static const std::regex element(R"(<([a-zA-Z]+)([^>]*)>)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
       it != std::sregex_iterator(); ++it) {
    tags.emplace_back((*it)[1], Attributes((*it)[2]));
  }
  return FromTags(tags);
}

inline TBMFont ReadBinaryForm(const std::vector<std::uint8_t>& b) {
  // Three letters and the version byte 3; the size is tested first so that memcmp has four bytes
  // to read.
  if (b.size() < 4 || std::memcmp(b.data(), "BMF\3", 4) != 0) throw std::runtime_error("magic");
  // Reads a little-endian number by starting at its last byte: 2C 01 gives 1 << 8 | 0x2C = 300.
  // Reading past the end throws.
  auto u = [&](std::size_t at, int bytes) {
    if (at + bytes > b.size()) throw std::runtime_error("short");
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | b[at + i];
    return v;
  };
  // Going through int16_t restores the sign: FE FF is read as 65534 and becomes -2.
  auto s16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(u(at, 2))); };
  TBMFont f;
  f.Pages.clear();
  std::size_t at = 4;
  while (at < b.size()) {
    const int type = b[at];
    // A block is a type byte, a four-byte size and the content; the size does not count those five
    // bytes. A block at 4 with size 15 has its content at 9 and the next block at 24.
    const std::size_t size = u(at + 1, 4), start = at + 5;
    if (start + size > b.size()) throw std::runtime_error("block beyond the file");
    if (type == 1) {
      f.Size = s16(start);
      const int bits = b[start + 2];
      f.Smooth = bits & 0x80, f.Unicode = bits & 0x40, f.Italic = bits & 0x20, f.Bold = bits & 0x10;
      // The byte at start + 3 is stepped over; the stretch takes the two after it.
      f.StretchH = static_cast<int>(u(start + 4, 2));
      f.Aa = b[start + 6];
      for (int i = 0; i < 4; ++i) f.Padding[i] = b[start + 7 + i];
      f.SpacingH = b[start + 11], f.SpacingV = b[start + 12];
      f.Outline = b[start + 13];
      // The name takes the rest of the block and ends at its zero byte, which the string
      // constructor relies on.
      f.Face = reinterpret_cast<const char*>(&b[start + 14]);
    } else if (type == 2) {
      f.LineHeight = static_cast<int>(u(start, 2)), f.Base = static_cast<int>(u(start + 2, 2));
      f.ScaleW = static_cast<int>(u(start + 4, 2)), f.ScaleH = static_cast<int>(u(start + 6, 2));
      // Block 3 carries no count of its own, so this one decides how many names are read there.
      f.Pages.resize(u(start + 8, 2));
      f.Packed = (b[start + 10] & 0x01) != 0;  // "bit 7", counted from the top
      f.AlphaChnl = b[start + 11], f.RedChnl = b[start + 12];
      f.GreenChnl = b[start + 13], f.BlueChnl = b[start + 14];
    } else if (type == 3) {
      // Every name has the length of the first.
      const std::size_t length = std::strlen(reinterpret_cast<const char*>(&b[start])) + 1;
      for (std::size_t i = 0; i < f.Pages.size(); ++i) {
        f.Pages[i] = std::string(reinterpret_cast<const char*>(&b[start + i * length]));
      }
    } else if (type == 4) {
      // Records are 20 bytes and the count follows from the size: 40 gives two, at start and start
      // + 20.
      for (std::size_t c = start; c + 20 <= start + size; c += 20) {
        TBMChar ch;
        ch.Id = u(c, 4), ch.X = u(c + 4, 2), ch.Y = u(c + 6, 2);
        ch.Width = u(c + 8, 2), ch.Height = u(c + 10, 2);
        // Offsets and advance are signed, since a glyph may reach left of the pen or above the
        // line; position and size above are unsigned.
        ch.XOffset = s16(c + 12), ch.YOffset = s16(c + 14), ch.XAdvance = s16(c + 16);
        ch.Page = b[c + 18], ch.Chnl = b[c + 19];
        f.Chars.push_back(ch);
      }
    } else if (type == 5) {
      for (std::size_t k = start; k + 10 <= start + size; k += 10) {
        f.Kernings.push_back({u(k, 4), u(k + 4, 4), s16(k + 8)});
      }
    }
    // Steps by the stored size, not by what a branch has read, so a block of an unknown type is
    // skipped whole.
    at = start + size;
  }
  return f;
}

// A JSON value: a number, a string, an array or an object.
struct TJson {
  // There is no alternative for true, false or null; such a value makes the reader throw.
  std::variant<double, std::string, std::vector<TJson>, std::map<std::string, TJson>> V;
  // Lookup does not insert: a missing key throws from at(), and a value that is not an object
  // throws from std::get.
  const TJson& operator[](const std::string& key) const {
    return std::get<std::map<std::string, TJson>>(V).at(key);
  }
  bool Has(const std::string& key) const {
    return std::get<std::map<std::string, TJson>>(V).contains(key);
  }
  const std::vector<TJson>& Items() const { return std::get<std::vector<TJson>>(V); }
  // JSON numbers are held as double, and the cast drops a fraction.
  int Int() const { return static_cast<int>(std::get<double>(V)); }
  const std::string& Str() const { return std::get<std::string>(V); }
};

// A recursive descent parser. i_ is the index of the next unread character; Next skips white space
// and looks at a character without taking it, Expect takes it, and Value calls itself for nested
// arrays and objects.
class TJsonReader {
 public:
  explicit TJsonReader(const std::string& text) : s_(text) {}
  // Text left over after the first value is an error, so a descriptor with trailing data does not
  // pass.
  TJson Document() {
    TJson v = Value();
    Space();
    if (i_ != s_.size()) throw std::runtime_error("text after the document");
    return v;
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_])) ++i_;
  }
  char Next() {
    Space();
    if (i_ >= s_.size()) throw std::runtime_error("cut off");
    return s_[i_];
  }
  void Expect(char c) {
    if (Next() != c) throw std::runtime_error(std::string("expected ") + c);
    ++i_;
  }
  std::string String() {
    Expect('"');
    std::string out;
    // Characters are taken straight from the text, not through Next, so spaces inside a string are
    // kept. If the text ends first, the closing Expect throws.
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\') {
        c = s_.at(i_++);
        if (c == 'u') {
          const unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          if (code >= 0x80) throw std::runtime_error("escape beyond ASCII");
          out += static_cast<char>(code);
          i_ += 4;
          continue;
        }
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
      } else if (static_cast<unsigned char>(c) < 0x20) {
        throw std::runtime_error("raw control character in a string");
      }
      out += c;
    }
    Expect('"');
    return out;
  }
  TJson Value() {
    const char c = Next();
    if (c == '{') {
      ++i_;
      std::map<std::string, TJson> members;
      // The empty object is handled first because the loop demands a key. After a comma the loop
      // demands another one, so {"a":1,} throws.
      if (Next() == '}') return ++i_, TJson{members};
      while (true) {
        std::string key = String();
        Expect(':');
        // emplace keeps the first value when a key is repeated.
        members.emplace(std::move(key), Value());
        if (Next() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return TJson{members};
      }
    }
    if (c == '[') {
      ++i_;
      std::vector<TJson> items;
      if (Next() == ']') return ++i_, TJson{items};
      while (true) {
        items.push_back(Value());
        if (Next() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return TJson{items};
      }
    }
    if (c == '"') return TJson{String()};
    std::size_t used = 0;
    // stod stops at the first character that is not part of the number and reports the length in
    // used: for 12, it is 2, leaving the comma to the caller.
    const double number = std::stod(s_.substr(i_), &used);
    i_ += used;
    return TJson{number};
  }
  // A reference, so the text must outlive the reader.
  const std::string& s_;
  std::size_t i_ = 0;
};

inline TBMFont ReadJsonForm(const std::string& text) {
  const TJson doc = TJsonReader(text).Document();
  TBMFont f;
  f.Pages.clear();
  for (const TJson& page : doc["pages"].Items()) f.Pages.push_back(page.Str());
  const TJson& info = doc["info"];
  f.Face = info["face"].Str();
  f.Size = info["size"].Int(), f.Bold = info["bold"].Int(), f.Italic = info["italic"].Int();
  f.Unicode = info["unicode"].Int(), f.Smooth = info["smooth"].Int(), f.Aa = info["aa"].Int();
  f.StretchH = info["stretchH"].Int();
  f.Outline = info["outline"].Int();
  for (int i = 0; i < 4; ++i) f.Padding[i] = info["padding"].Items().at(i).Int();
  f.SpacingH = info["spacing"].Items().at(0).Int(),
  f.SpacingV = info["spacing"].Items().at(1).Int();
  const TJson& common = doc["common"];
  f.LineHeight = common["lineHeight"].Int(), f.Base = common["base"].Int();
  f.ScaleW = common["scaleW"].Int(), f.ScaleH = common["scaleH"].Int();
  // Here the names are listed directly, so the declared count is checked against them instead of
  // sizing the list.
  if (common["pages"].Int() != static_cast<int>(f.Pages.size())) throw std::runtime_error("pages");
  f.Packed = common["packed"].Int();
  f.AlphaChnl = common["alphaChnl"].Int(), f.RedChnl = common["redChnl"].Int();
  f.GreenChnl = common["greenChnl"].Int(), f.BlueChnl = common["blueChnl"].Int();
  // Asked for with Has because the lookup throws on a missing key; the same holds for glyphs
  // below.
  if (doc.Has("distanceField")) {
    f.FieldType = doc["distanceField"]["fieldType"].Str();
    f.DistanceRange = doc["distanceField"]["distanceRange"].Int();
  }
  for (const TJson& c : doc["chars"].Items()) {
    TBMChar ch;
    // Taken from the double directly, not through Int(), because an id may exceed the range of
    // int; a double holds each 32-bit value exactly.
    ch.Id = static_cast<std::uint32_t>(std::get<double>(c["id"].V));
    ch.X = c["x"].Int(), ch.Y = c["y"].Int(), ch.Width = c["width"].Int();
    ch.Height = c["height"].Int(), ch.XOffset = c["xoffset"].Int();
    ch.YOffset = c["yoffset"].Int(), ch.XAdvance = c["xadvance"].Int();
    ch.Page = c["page"].Int(), ch.Chnl = c["chnl"].Int();
    f.Chars.push_back(ch);
  }
  if (doc.Has("glyphs")) {
    // faces is looked up when glyphs is present, and its absence then throws.
    for (const TJson& face : doc["faces"].Items()) f.GlyphFaces.push_back(face.Str());
    for (const TJson& g : doc["glyphs"].Items()) {
      TBMGlyph glyph;
      glyph.Face = g["face"].Int();
      glyph.Index = static_cast<std::uint32_t>(g["id"].Int());
      glyph.X = g["x"].Int(), glyph.Y = g["y"].Int(), glyph.Width = g["width"].Int();
      glyph.Height = g["height"].Int(), glyph.XOffset = g["xoffset"].Int();
      glyph.YOffset = g["yoffset"].Int(), glyph.XAdvance = g["xadvance"].Int();
      glyph.Page = g["page"].Int(), glyph.Chnl = g["chnl"].Int();
      f.Glyphs.push_back(glyph);
    }
  }
  // This key is required even for a font without kerning, where the array is empty.
  for (const TJson& k : doc["kernings"].Items()) {
    f.Kernings.push_back({static_cast<std::uint32_t>(k["first"].Int()),
                          static_cast<std::uint32_t>(k["second"].Int()), k["amount"].Int()});
  }
  return f;
}

// A PNG page as its coverage: the alpha of an RGBA page, the grey of a grey one.
inline TPage ReadPage(const std::vector<std::uint8_t>& bytes, bool grey) {
  png_image image;
  // libpng needs the structure zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error("not a PNG");
  }
  // Set between the two calls: the first fills in width and height, and the format then decides
  // both the buffer's size and what the second converts to.
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  TPage page;
  page.Width = static_cast<int>(image.width), page.Height = static_cast<int>(image.height);
  page.Coverage.resize(static_cast<std::size_t>(page.Width) * page.Height);
  for (std::size_t i = 0; i < page.Coverage.size(); ++i) {
    // Alpha is the fourth byte of a pixel: for pixel 2 it is at 2 * 4 + 3 = 11.
    page.Coverage[i] = grey ? pixels[i] : pixels[i * 4 + 3];
  }
  return page;
}

// An RGBA page as it is: Width x Height x 4 bytes, straight alpha.
inline std::vector<std::uint8_t> ReadRgbaPage(const std::vector<std::uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error("not a PNG");
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  return pixels;
}

// A PNG page as its four channels, RGBA a pixel in Rgba and the alpha in
// Coverage; `colourType` is the PNG's own (0 grey, 2 RGB, 3 palette, 6 RGBA).
inline TPage ReadFieldPage(const std::vector<std::uint8_t>& bytes, int* colorType = nullptr) {
  // Taken from the file itself, since decoding to RGBA hides how the page was stored. Byte 25
  // follows the 8-byte signature, the chunk's length and type, width, height and bit depth: 8 + 8
  // + 4 + 4 + 1.
  if (colorType && bytes.size() > 25) *colorType = bytes[25];
  TPage page;
  page.Rgba = ReadRgbaPage(bytes);
  // Width and height are big-endian in the header: 00 00 01 00 is 256. Reading at fixed positions
  // comes after ReadRgbaPage, which throws when the bytes are not a PNG.
  page.Width = static_cast<int>(bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19]);
  page.Height = static_cast<int>(bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23]);
  page.Coverage.resize(page.Rgba.size() / 4);
  for (std::size_t i = 0; i < page.Coverage.size(); ++i) page.Coverage[i] = page.Rgba[i * 4 + 3];
  return page;
}

// A single-channel field page (the field in red, green and blue) as its
// field, in Coverage.
inline TPage ReadSingleFieldPage(const std::vector<std::uint8_t>& bytes) {
  TPage page = ReadFieldPage(bytes);
  // Red replaces the alpha that ReadFieldPage put in Coverage; Rgba keeps the four channels.
  for (std::size_t i = 0; i < page.Coverage.size(); ++i) page.Coverage[i] = page.Rgba[i * 4];
  return page;
}

}  // namespace descriptor_test
