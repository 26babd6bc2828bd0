// Atlases that grow while the program runs, through the C API alone: each
// glyph's box, offsets, advance and pixels are those of the offline build of
// the same settings; places hold through requests, evictions and snapshots;
// requests from many threads at once; a glyph that cannot be drawn fails
// alone.

#include <ft2build.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include FT_FREETYPE_H

#include "glyphloom/glyphloom.h"

namespace {

namespace fs = std::filesystem;

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The emoji font serves as a fallback face for characters DejaVu Sans lacks; the CJK font is used
// both as a fallback and as the main face. The tests open them by absolute path without checking
// that they are installed.
const std::string kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const std::string kCjk = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

using TPairs = std::vector<std::pair<std::string, std::string>>;

struct TSettingsHandle {
  glyphloom_settings* Settings = glyphloom_settings_new();
  ~TSettingsHandle() { glyphloom_settings_free(Settings); }
};
struct TErrorHandle {
  glyphloom_error* Error = nullptr;
  ~TErrorHandle() { glyphloom_error_free(Error); }
  std::string Message() const { return Error ? Error->message : ""; }
};
struct TDynamicHandle {
  glyphloom_dynamic* Dynamic = nullptr;
  ~TDynamicHandle() { glyphloom_dynamic_free(Dynamic); }
};
struct TAtlasHandle {
  glyphloom_atlas* Atlas = nullptr;
  ~TAtlasHandle() { glyphloom_atlas_free(Atlas); }
};

void SetAll(glyphloom_settings* settings, const TPairs& pairs) {
  for (const auto& [key, value] : pairs) {
    TErrorHandle error;
    ASSERT_EQ(glyphloom_settings_set(settings, key.c_str(), value.c_str(), &error.Error),
              GLYPHLOOM_OK)
        << key << ": " << error.Message();
  }
}

// Expects well-formed UTF-8: the lead byte alone decides how many bytes are read, and neither the
// continuation bytes nor the end of the string is checked.
std::u32string Chars(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For é, C3 A9, this gives 3, and the next line makes it 3 << 6 | 0x29 = 0xE9.
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// The glyphs that became ready and failed, by character, polled until
// nothing waits; the pages as they are then.
struct TGrown {
  // Adds up over several calls of PollUntilDone. Ready follows the polls and drops what was
  // evicted, while Evicted and Failed are a history: a glyph that comes back later stays listed in
  // them.
  std::map<std::uint32_t, glyphloom_char> Ready;
  std::map<std::uint32_t, std::string> Failed;
  std::vector<std::uint32_t> Evicted;
  std::size_t DirtyRects = 0;
};

void PollUntilDone(glyphloom_dynamic* dynamic, TGrown& grown) {
  for (;;) {
    const glyphloom_poll* poll = nullptr;
    ASSERT_EQ(glyphloom_dynamic_poll(dynamic, &poll), GLYPHLOOM_OK);
    for (std::size_t i = 0; i < poll->ready_count; ++i)
      grown.Ready[poll->ready[i].id] = poll->ready[i];
    // Handled after the ready list, so a glyph that one poll reports as both ready and evicted
    // ends up gone. The entries are copied, because the next pass fetches a new poll.
    for (std::size_t i = 0; i < poll->evicted_count; ++i) {
      grown.Ready.erase(poll->evicted[i]);
      grown.Evicted.push_back(poll->evicted[i]);
    }
    for (std::size_t i = 0; i < poll->failed_count; ++i)
      grown.Failed[poll->failed[i].id] = poll->failed[i].message;
    grown.DirtyRects += poll->dirty_count;
    // No glyph waiting is not enough to stop: the loop goes on until a poll also brings nothing
    // ready and nothing dirty. A poll with waiting 0 and three ready glyphs is therefore followed
    // by at least one more.
    if (poll->waiting == 0 && poll->ready_count == 0 && poll->dirty_count == 0) return;
    std::this_thread::yield();
  }
}

// A box's pixels, row by row.
std::vector<std::uint8_t> BoxPixels(const glyphloom_page& page, const glyphloom_char& c) {
  std::vector<std::uint8_t> out;
  const std::size_t row = static_cast<std::size_t>(c.width) * page.format;
  for (int y = 0; y < c.height; ++y) {
    // The start of the box's row y: c.y + y whole rows down, then c.x pixels in. With a format of
    // 4 bytes and x = 10 that is 40 bytes into the row.
    const std::uint8_t* from = page.pixels + static_cast<std::size_t>(c.y + y) * page.stride +
                               static_cast<std::size_t>(c.x) * page.format;
    out.insert(out.end(), from, from + row);
  }
  return out;
}

// Text does double duty: it is the "chars" setting of the offline build and the characters
// requested from the growing atlas, so both sides hold the same set.
struct TSameCase {
  const char* Name;
  TPairs Settings;
  const char* Text;
};

class DynamicSameAsOffline : public testing::TestWithParam<TSameCase> {};

TEST_P(DynamicSameAsOffline, EveryGlyphHasTheOfflineBoxAndBytes) {
  const TSameCase& c = GetParam();
  TSettingsHandle settings;
  SetAll(settings.Settings, c.Settings);
  SetAll(settings.Settings, {{"pack", "true"}, {"chars", c.Text}});
  TAtlasHandle offline;
  {
    // The context is freed before the offline atlas is read, so the atlas has to stand without the
    // context that built it.
    glyphloom_context* context = glyphloom_context_new();
    TErrorHandle error;
    ASSERT_EQ(glyphloom_build(context, settings.Settings, &offline.Atlas, &error.Error),
              GLYPHLOOM_OK)
        << error.Message();
    glyphloom_context_free(context);
  }
  TDynamicHandle dynamic;
  TErrorHandle error;
  ASSERT_EQ(glyphloom_dynamic_new(settings.Settings, 4, 3, &dynamic.Dynamic, &error.Error),
            GLYPHLOOM_OK)
      << error.Message();
  // One character a request, the text's last first, so that the places
  // differ from the offline build's.
  const std::u32string text = Chars(c.Text);
  // "AgÅ.j" goes out as five requests: j, then the full stop, Å, g and A. `code` is a local,
  // handed over as an array of one.
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const std::uint32_t code = *it;
    ASSERT_EQ(glyphloom_dynamic_request(dynamic.Dynamic, &code, 1), GLYPHLOOM_OK);
  }
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  // The streamed part is evaluated only when the check fails, and then the map has a first entry
  // to print.
  EXPECT_TRUE(grown.Failed.empty()) << grown.Failed.begin()->second;

  glyphloom_info info;
  ASSERT_EQ(glyphloom_atlas_info(offline.Atlas, &info), GLYPHLOOM_OK);
  ASSERT_EQ(grown.Ready.size(), info.chars);
  int size = 0, lineHeight = 0, base = 0;
  ASSERT_EQ(glyphloom_dynamic_metrics(dynamic.Dynamic, &size, &lineHeight, &base), GLYPHLOOM_OK);
  EXPECT_EQ(size, info.size);
  EXPECT_EQ(lineHeight, info.line_height);
  EXPECT_EQ(base, info.base);
  // Place and page are left out of the comparison, since the two atlases were filled in different
  // orders. With the counts equal above, finding each offline id in Ready also shows that there is
  // no glyph too many.
  for (std::size_t i = 0; i < info.chars; ++i) {
    glyphloom_char want;
    ASSERT_EQ(glyphloom_atlas_char(offline.Atlas, i, &want), GLYPHLOOM_OK);
    SCOPED_TRACE("U+" + std::to_string(want.id));
    ASSERT_EQ(grown.Ready.count(want.id), 1u);
    const glyphloom_char& got = grown.Ready[want.id];
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.x_offset, want.x_offset);
    EXPECT_EQ(got.y_offset, want.y_offset);
    EXPECT_EQ(got.x_advance, want.x_advance);
    EXPECT_EQ(got.face, want.face);
    // An empty box has no pixels to compare, so its page is not looked up.
    if (want.width == 0) continue;
    glyphloom_page wantPage, gotPage;
    ASSERT_EQ(glyphloom_atlas_page(offline.Atlas, static_cast<size_t>(want.page), &wantPage),
              GLYPHLOOM_OK);
    ASSERT_EQ(glyphloom_dynamic_page(dynamic.Dynamic, static_cast<size_t>(got.page), &gotPage),
              GLYPHLOOM_OK);
    ASSERT_EQ(gotPage.format, wantPage.format);
    EXPECT_EQ(BoxPixels(gotPage, got), BoxPixels(wantPage, want));
  }
}

// The four paddings all differ, so swapped sides would show in the offsets or the pixels. The
// emoji case draws from two faces, which makes the comparison of `face` count, and its four-byte
// sequences take the longest path through Chars.
INSTANTIATE_TEST_SUITE_P(
    Settings, DynamicSameAsOffline,
    testing::Values(
        TSameCase{"Plain", {{"font-file", kSans}, {"pixels", "32"}}, "AgÅ.j"},
        TSameCase{"Palette",
                  {{"font-file", kSans},
                   {"pixels", "24"},
                   {"color", "FF8800"},
                   {"padding", "2,1,3,4"},
                   {"spacing", "3,2"}},
                  "Wyé@"},
        TSameCase{"Alpha", {{"font-file", kSans}, {"pixels", "20"}, {"format", "alpha"}}, "Qq%"},
        TSameCase{"Sdf", {{"font-file", kSans}, {"pixels", "28"}, {"field", "sdf"}}, "Ro"},
        TSameCase{"Msdf", {{"font-file", kSans}, {"pixels", "32"}, {"field", "msdf"}}, "AVé"},
        TSameCase{"Mtsdf",
                  {{"font-file", kSans}, {"pixels", "32"}, {"field", "mtsdf"}, {"range", "6"}},
                  "Bx&"},
        TSameCase{"OutlineAndShadow",
                  {{"font-file", kSans},
                   {"pixels", "28"},
                   {"outline", "2"},
                   {"shadow", "2,2,2"},
                   {"color", "2040FF"}},
                  "Ok"},
        TSameCase{"ChannelLayout",
                  {{"font-file", kSans},
                   {"pixels", "24"},
                   {"outline", "1"},
                   {"channels", "a=glyph+outline,r=glyph,g=outline,b=one"}},
                  "Ms"},
        TSameCase{"ColorEmoji",
                  {{"font-file", kSans}, {"pixels", "32"}, {"fallback-file", kEmoji}},
                  "A\xF0\x9F\x8E\x89g\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<TSameCase>& info) { return info.param.Name; });

// Returns a value, so it can use EXPECT but not ASSERT; callers check the handle for null
// themselves. The settings are freed on return, so the atlas must not lean on them. `pairs` is
// applied after "pack" and could override it.
TDynamicHandle MakeDynamic(const TPairs& pairs, int maxPages, int threads = 2) {
  TSettingsHandle settings;
  SetAll(settings.Settings, {{"pack", "true"}});
  SetAll(settings.Settings, pairs);
  TDynamicHandle dynamic;
  TErrorHandle error;
  EXPECT_EQ(
      glyphloom_dynamic_new(settings.Settings, maxPages, threads, &dynamic.Dynamic, &error.Error),
      GLYPHLOOM_OK)
      << error.Message();
  return dynamic;
}

void RequestUtf8(glyphloom_dynamic* dynamic, const std::string& text) {
  TErrorHandle error;
  ASSERT_EQ(glyphloom_dynamic_request_utf8(dynamic, text.data(), text.size(), &error.Error),
            GLYPHLOOM_OK)
      << error.Message();
}

// Boxes include their left and top edges but not the right and bottom ones: a box at x 0 of width
// 10 and one at x 10 only touch. An empty box strictly inside another still counts as overlapping,
// which is why some callers leave out those of width 0.
bool Overlap(const glyphloom_char& a, const glyphloom_char& b) {
  return a.page == b.page && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// Small pages, a cap of two: the third frame's glyphs take the room of the
// first frame's, never of the glyphs asked for again.
TEST(Dynamic, PlacesHoldThroughRequestsAndEvictions) {
  // The cap and the page size are chosen so that ten capitals fit and the 36 further glyphs
  // requested below do not. A larger page would leave nothing to evict.
  TDynamicHandle dynamic =
      MakeDynamic({{"font-file", kSans}, {"pixels", "32"}, {"width", "96"}, {"height", "96"}}, 2);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  TGrown grown;
  RequestUtf8(dynamic.Dynamic, "ABCDEFGHIJ");
  PollUntilDone(dynamic.Dynamic, grown);
  ASSERT_EQ(grown.Ready.size(), 10u);
  const std::map<std::uint32_t, glyphloom_char> first = grown.Ready;
  // Asked for again in the next frame: these must keep their places.
  glyphloom_dynamic_frame(dynamic.Dynamic);
  // Asked for in the new frame, before the large request, so A and B already count as in use when
  // room is needed. The other eight capitals belong to the earlier frame and may go.
  RequestUtf8(dynamic.Dynamic, "AB");
  RequestUtf8(dynamic.Dynamic, "abcdefghijklmnopqrstuvwxyz0123456789");
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_FALSE(grown.Evicted.empty()) << "two pages of 96 x 96 hold the set; make them smaller";
  for (std::uint32_t kept : {U'A', U'B'}) {
    ASSERT_EQ(grown.Ready.count(kept), 1u);
    glyphloom_char now;
    // Asks the atlas itself instead of relying on the last reported entry in `grown`, which would
    // not show a glyph that moved without being reported.
    ASSERT_EQ(glyphloom_dynamic_char(dynamic.Dynamic, kept, &now), GLYPHLOOM_OK);
    EXPECT_EQ(now.x, first.at(kept).x);
    EXPECT_EQ(now.y, first.at(kept).y);
    EXPECT_EQ(now.page, first.at(kept).page);
  }
  for (std::uint32_t gone : grown.Evicted) {
    EXPECT_NE(gone, U'A');
    EXPECT_NE(gone, U'B');
    glyphloom_char c;
    // An evicted glyph has to be unknown to the atlas, not still answered with its old place,
    // where another glyph may now stand.
    EXPECT_EQ(glyphloom_dynamic_char(dynamic.Dynamic, gone, &c), GLYPHLOOM_INVALID_ARGUMENT);
  }
  // No two glyphs here overlap, and every one is on a page within the cap.
  const glyphloom_poll* poll = nullptr;
  ASSERT_EQ(glyphloom_dynamic_poll(dynamic.Dynamic, &poll), GLYPHLOOM_OK);
  EXPECT_LE(poll->pages, 2);
  std::vector<glyphloom_char> here;
  for (const auto& [id, c] : grown.Ready) {
    if (c.width > 0) here.push_back(c);
  }
  for (std::size_t i = 0; i < here.size(); ++i) {
    for (std::size_t j = i + 1; j < here.size(); ++j) {
      EXPECT_FALSE(Overlap(here[i], here[j])) << here[i].id << " and " << here[j].id;
    }
  }
  // The glyphs that did not fit failed, saying why.
  for (const auto& [id, message] : grown.Failed)
    EXPECT_NE(message.find("no room"), std::string::npos);
}

// Evictions leave holes; compaction packs what is left onto fewer pages,
// each glyph's pixels moved with it, and says which moved. One worker, so
// that the glyphs are placed in the order asked for.
TEST(Dynamic, CompactionMovesGlyphsWithTheirPixels) {
  TDynamicHandle dynamic = MakeDynamic(
      {{"font-file", kSans}, {"pixels", "32"}, {"width", "64"}, {"height", "64"}}, 2, 1);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  TGrown grown;
  RequestUtf8(dynamic.Dynamic, "ABCDEFGHIJ");
  PollUntilDone(dynamic.Dynamic, grown);
  glyphloom_dynamic_frame(dynamic.Dynamic);
  RequestUtf8(dynamic.Dynamic, "abcdef");
  PollUntilDone(dynamic.Dynamic, grown);
  // Without an eviction there would be no hole for the compaction to close. The advance to a new
  // frame above is what lets the small letters push out capitals.
  ASSERT_FALSE(grown.Evicted.empty())
      << grown.Ready.size() << " ready, " << grown.Failed.size() << " failed";
  const glyphloom_poll* poll = nullptr;
  ASSERT_EQ(glyphloom_dynamic_poll(dynamic.Dynamic, &poll), GLYPHLOOM_OK);
  const int pagesBefore = poll->pages;
  // The pixels are copied out now because a page fetched after the compaction shows the new
  // arrangement. The boxes in `grown` keep the old places and serve as the "from" side below.
  std::map<std::uint32_t, std::vector<std::uint8_t>> pixels;
  for (const auto& [id, c] : grown.Ready) {
    glyphloom_page page;
    ASSERT_EQ(glyphloom_dynamic_page(dynamic.Dynamic, static_cast<size_t>(c.page), &page),
              GLYPHLOOM_OK);
    pixels[id] = BoxPixels(page, c);
  }
  const glyphloom_move* moves = nullptr;
  size_t count = 0;
  ASSERT_EQ(glyphloom_dynamic_compact(dynamic.Dynamic, &moves, &count), GLYPHLOOM_OK);
  EXPECT_GT(count, 0u);
  std::set<std::uint32_t> moved;
  for (size_t i = 0; i < count; ++i) {
    // A move has to start where the glyph was last reported. An id that is not in Ready makes at()
    // throw, so a move of an evicted glyph fails the test too.
    const glyphloom_char& was = grown.Ready.at(moves[i].id);
    EXPECT_EQ(std::tie(moves[i].from_page, moves[i].from_x, moves[i].from_y),
              std::tie(was.page, was.x, was.y));
    moved.insert(moves[i].id);
  }
  ASSERT_EQ(glyphloom_dynamic_poll(dynamic.Dynamic, &poll), GLYPHLOOM_OK);
  EXPECT_LE(poll->pages, pagesBefore);
  // A dirty rectangle for each remaining page, so that whoever holds copies of the pages knows to
  // upload all of them again.
  EXPECT_EQ(poll->dirty_count, static_cast<size_t>(poll->pages));
  std::vector<glyphloom_char> boxes;
  for (const auto& [id, was] : grown.Ready) {
    glyphloom_char now;
    // Works in both directions: a glyph listed as moved must have a new place, and a glyph with a
    // new place must be listed. Either half alone would let a missing or a needless move through.
    ASSERT_EQ(glyphloom_dynamic_char(dynamic.Dynamic, id, &now), GLYPHLOOM_OK);
    EXPECT_EQ(moved.count(id) == 1,
              std::tie(now.page, now.x, now.y) != std::tie(was.page, was.x, was.y));
    glyphloom_page page;
    ASSERT_EQ(glyphloom_dynamic_page(dynamic.Dynamic, static_cast<size_t>(now.page), &page),
              GLYPHLOOM_OK);
    EXPECT_EQ(BoxPixels(page, now), pixels.at(id)) << id;
    if (now.width > 0) boxes.push_back(now);
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(boxes[i], boxes[j]));
  }
  // The atlas goes on growing after it.
  RequestUtf8(dynamic.Dynamic, "xyz");
  // The places in `grown` from before the compaction are now out of date, so from here on it is
  // good for asking what is present, not where.
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_EQ(grown.Ready.count('z'), 1u);
}

TEST(Dynamic, RequestsFromEightThreadsAtOnce) {
  TDynamicHandle dynamic = MakeDynamic({{"font-file", kCjk}, {"pixels", "16"}}, 2, 4);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t = static_cast<std::uint32_t>(t)] {
      // Overlapping runs: each character is asked for by two threads.
      std::vector<std::uint32_t> codes;
      // Thread t asks for 100 characters from 0x4E00 + 50t, so thread 0 covers offsets 0 to 99,
      // thread 1 covers 50 to 149 and thread 7 covers 350 to 449. Together that is 450 different
      // characters, the count expected below; those asked for twice must appear once.
      for (std::uint32_t c = 0x4E00u + 50u * t; c < 0x4E00u + 50u * t + 100u; ++c)
        codes.push_back(c);
      for (std::uint32_t c : codes) glyphloom_dynamic_request(dynamic.Dynamic, &c, 1);
      glyphloom_dynamic_frame(dynamic.Dynamic);
    });
  }
  TGrown grown;
  // Joined before polling starts. Otherwise PollUntilDone could find nothing waiting and return
  // while a thread still had requests to make.
  for (std::thread& t : threads) t.join();
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_EQ(grown.Ready.size(), 450u);
  EXPECT_TRUE(grown.Failed.empty());
  EXPECT_TRUE(grown.Evicted.empty());
  std::vector<glyphloom_char> boxes;
  for (const auto& [id, c] : grown.Ready) boxes.push_back(c);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) ASSERT_FALSE(Overlap(boxes[i], boxes[j]));
  }
}

// Font files store numbers with the high byte first: 01 02 gives 258. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended into the bits above. `bytes` is 4 at most.
std::uint32_t Big(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// DejaVu Sans with the glyph of `damaged` broken: its one contour claims
// 65,535 points that its data does not hold, so the face cannot load it.
std::string FontWithADamagedGlyph(char32_t damaged) {
  std::ifstream in(kSans, std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // FreeType is needed only to turn the character into a glyph index; the edit itself works on the
  // raw bytes read above.
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, kSans.c_str(), 0, &face);
  const FT_UInt index = FT_Get_Char_Index(face, damaged);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  std::map<std::string, std::uint32_t> tables;
  // The font starts with a 12-byte header whose number of tables is the two bytes at 4. Then come
  // records of 16 bytes: a four-letter tag, a checksum, the table's offset at 8 and its length.
  // The third record, t = 2, thus starts at 44 and has its offset at 52.
  for (std::uint32_t t = 0; t < Big(font, 4, 2); ++t) {
    tables[font.substr(12 + 16 * t, 4)] = Big(font, 12 + 16 * t + 8, 4);
  }
  // The field at 50 in "head" tells how "loca" stores glyph offsets: 1 means four bytes each, 0
  // means two bytes holding half the offset. Glyph 37 is then found at loca + 148 or at loca + 74,
  // the latter doubled.
  const bool longOffsets = Big(font, tables.at("head") + 50, 2) == 1;
  const std::uint32_t loca = tables.at("loca");
  const std::uint32_t offset =
      longOffsets ? Big(font, loca + 4 * index, 4) : 2 * Big(font, loca + 2 * index, 2);
  const std::size_t glyph = tables.at("glyf") + offset;
  // A glyph begins with its contour count in two bytes and its bounding box in eight, so a simple
  // glyph's first contour end stands at 10. The character must have an outline: an empty glyph
  // takes no room in "glyf", and these writes would land in its neighbour.
  font[glyph] = 0, font[glyph + 1] = 1;                  // one contour
  font[glyph + 10] = '\xFF', font[glyph + 11] = '\xFF';  // ending at point 65,535
  return font;
}

// A glyph the face cannot load fails alone, saying so; the atlas goes on.
TEST(Dynamic, AGlyphTheFaceCannotLoadFailsAlone) {
  const fs::path file = fs::path(testing::TempDir()) / "damaged-glyph.ttf";
  {
    // The inner block closes the stream, so the font is fully on disk before the atlas opens it.
    std::ofstream out(file, std::ios::binary);
    out << FontWithADamagedGlyph(U'B');
  }
  TDynamicHandle dynamic = MakeDynamic({{"font-file", file.string()}, {"pixels", "24"}}, 1);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  RequestUtf8(dynamic.Dynamic, "ABC");
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_EQ(grown.Ready.count('A') + grown.Ready.count('C'), 2u);
  ASSERT_EQ(grown.Failed.count('B'), 1u) << (grown.Ready.count('B') ? "B was drawn" : "");
  EXPECT_NE(grown.Failed.at('B').find("cannot be loaded"), std::string::npos)
      << grown.Failed.at('B');
  RequestUtf8(dynamic.Dynamic, "D");
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_EQ(grown.Ready.count('D'), 1u);
}

// Gives 0, the missing glyph, when the face has no glyph for the character, as FT_Get_Char_Index
// does.
FT_UInt GlyphOf(const std::string& file, char32_t c) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, file.c_str(), 0, &face);
  const FT_UInt index = FT_Get_Char_Index(face, c);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return index;
}

// A glyph asked for by its number is the character's glyph, in the same
// place when both are asked for; a number the face has not fails alone.
TEST(Dynamic, GlyphNumbersAreDrawnAsTheirCharacters) {
  TDynamicHandle dynamic =
      MakeDynamic({{"font-file", kSans}, {"pixels", "32"}, {"fallback-file", kCjk}}, 1);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  // The first argument is the face, 0 for font-file and 1 for the fallback, the second the glyph's
  // index in it. The last two ids are wrong in different ways: face 0 has no glyph 60000, and
  // there is no face 5 among two. They go out in one request with the good ones, which must still
  // be drawn.
  const std::uint32_t a = GLYPHLOOM_GLYPH_ID(0, GlyphOf(kSans, U'A'));
  const std::uint32_t han = GLYPHLOOM_GLYPH_ID(1, GlyphOf(kCjk, U'\u4E00'));
  const std::uint32_t beyond = GLYPHLOOM_GLYPH_ID(0, 60000), noFace = GLYPHLOOM_GLYPH_ID(5, 3);
  const std::uint32_t first[] = {a, han, beyond, noFace};
  ASSERT_EQ(glyphloom_dynamic_request(dynamic.Dynamic, first, 4), GLYPHLOOM_OK);
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  // The characters come after their glyph numbers have been placed, so they must be given the
  // places already taken. Each way of asking has its own entry in Ready, under its own id.
  RequestUtf8(dynamic.Dynamic, "A\u4E00");
  PollUntilDone(dynamic.Dynamic, grown);
  ASSERT_EQ(grown.Ready.count(a) + grown.Ready.count(han), 2u);
  for (const auto& [number, code] : {std::pair{a, U'A'}, std::pair{han, U'\u4E00'}}) {
    const glyphloom_char& g = grown.Ready.at(number);
    const glyphloom_char& c = grown.Ready.at(code);
    EXPECT_EQ(std::tie(g.page, g.x, g.y, g.width, g.height, g.x_offset, g.y_offset, g.x_advance),
              std::tie(c.page, c.x, c.y, c.width, c.height, c.x_offset, c.y_offset, c.x_advance));
    EXPECT_EQ(g.face, c.face);
    // Keeps the comparison above from being met by two empty boxes.
    EXPECT_GT(g.width, 0);
  }
  EXPECT_EQ(grown.Ready.at(han).face, 1);
  ASSERT_EQ(grown.Failed.size(), 2u);
  EXPECT_NE(grown.Failed.at(beyond).find("glyph 60000 of face 0"), std::string::npos)
      << grown.Failed.at(beyond);
  EXPECT_NE(grown.Failed.at(noFace).find("face(s)"), std::string::npos) << grown.Failed.at(noFace);
  int amount = 0;
  // The glyphs are present, so it is their being given by number that makes the kerning call
  // refuse them.
  EXPECT_EQ(glyphloom_dynamic_kerning(dynamic.Dynamic, a, a, &amount, nullptr),
            GLYPHLOOM_INVALID_ARGUMENT);
}

// A character no face has fails alone, with its name; the others are drawn.
TEST(Dynamic, AGlyphThatCannotBeDrawnFailsAlone) {
  TDynamicHandle dynamic = MakeDynamic({{"font-file", kSans}, {"pixels", "24"}}, 1);
  ASSERT_NE(dynamic.Dynamic, nullptr);
  RequestUtf8(dynamic.Dynamic, "a\xE4\xB8\x80z");  // U+4E00 is not in DejaVu Sans
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  EXPECT_EQ(grown.Ready.size(), 2u);
  ASSERT_EQ(grown.Failed.size(), 1u);
  EXPECT_NE(grown.Failed.at(0x4E00).find("U+4E00"), std::string::npos);
}

TEST(Dynamic, KerningOfTwoGlyphsHereIsTheOfflineBuilds) {
  TSettingsHandle settings;
  SetAll(settings.Settings, {{"pack", "true"},
                             {"font-file", kSans},
                             {"pixels", "32"},
                             {"chars", "AVTo"},
                             {"kerning", "true"}});
  glyphloom_context* context = glyphloom_context_new();
  TAtlasHandle offline;
  ASSERT_EQ(glyphloom_build(context, settings.Settings, &offline.Atlas, nullptr), GLYPHLOOM_OK);
  glyphloom_context_free(context);
  TDynamicHandle dynamic;
  ASSERT_EQ(glyphloom_dynamic_new(settings.Settings, 1, 2, &dynamic.Dynamic, nullptr),
            GLYPHLOOM_OK);
  int amount = 0;
  // Naming "AVTo" in the chars setting does not put the glyphs into the growing atlas; they arrive
  // by request. Until then their kerning is an error and not an amount of 0.
  EXPECT_EQ(glyphloom_dynamic_kerning(dynamic.Dynamic, 'A', 'V', &amount, nullptr),
            GLYPHLOOM_INVALID_ARGUMENT);
  RequestUtf8(dynamic.Dynamic, "AVTo");
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> want;
  glyphloom_info info;
  glyphloom_atlas_info(offline.Atlas, &info);
  // With no pairs in the offline build, the loops below would compare zeros with zeros.
  ASSERT_GT(info.kernings, 0u);
  for (std::size_t i = 0; i < info.kernings; ++i) {
    glyphloom_kerning k;
    glyphloom_atlas_kerning(offline.Atlas, i, &k);
    want[{k.first, k.second}] = k.amount;
  }
  for (char32_t a : U"AVTo") {
    for (char32_t b : U"AVTo") {
      // A range-for over a string literal also visits its closing zero, which is no glyph. That
      // leaves 4 x 4 = 16 ordered pairs.
      if (a == 0 || b == 0) continue;
      ASSERT_EQ(glyphloom_dynamic_kerning(dynamic.Dynamic, a, b, &amount, nullptr), GLYPHLOOM_OK);
      const auto found = want.find({a, b});
      // The offline build does not have to list every pair; one it leaves out has to come back as
      // 0 here.
      EXPECT_EQ(amount, found == want.end() ? 0 : found->second) << int(a) << " " << int(b);
    }
  }
}

// A snapshot is an offline set of the glyphs here at their places; an atlas
// warm-started from a build holds its chars where the build put them, and
// grows around them.
TEST(Dynamic, SnapshotAndWarmStartKeepThePlaces) {
  const fs::path folder = fs::path(testing::TempDir()) / "dynamic-snapshot";
  // Clears what an earlier run left behind, since old files could satisfy the checks that the
  // snapshot wrote its own.
  fs::remove_all(folder);
  fs::create_directories(folder);
  TSettingsHandle settings;
  SetAll(settings.Settings, {{"pack", "true"},
                             {"font-file", kSans},
                             {"pixels", "24"},
                             {"width", "256"},
                             {"height", "256"},
                             {"chars", "Hello"}});
  TDynamicHandle dynamic;
  ASSERT_EQ(glyphloom_dynamic_new(settings.Settings, 2, 2, &dynamic.Dynamic, nullptr),
            GLYPHLOOM_OK);
  // Nine different characters: H, e, l, o, the comma, the space, w, r and d. That is the count
  // looked for in the descriptor.
  RequestUtf8(dynamic.Dynamic, "Hello, world");
  TGrown grown;
  PollUntilDone(dynamic.Dynamic, grown);
  TErrorHandle error;
  const std::string output = (folder / "grown").string();
  ASSERT_EQ(glyphloom_dynamic_snapshot(dynamic.Dynamic, output.c_str(), &error.Error), GLYPHLOOM_OK)
      << error.Message();
  ASSERT_TRUE(fs::exists(folder / "grown_0.png"));
  std::ifstream in(folder / "grown.fnt");
  std::string fnt((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(fnt.find("chars count=9"), std::string::npos) << fnt;
  EXPECT_NE(fnt.find("page id=0 file=\"grown_0.png\""), std::string::npos) << fnt;
  // Every char of the descriptor where the atlas placed it, and still there.
  for (const auto& [id, c] : grown.Ready) {
    // The space after the number keeps id=10 from matching id=100. In the same way, the spaces
    // around x, y and page below keep a value from matching as part of a longer one.
    const std::size_t at = fnt.find("char id=" + std::to_string(id) + " ");
    ASSERT_NE(at, std::string::npos) << id;
    const std::string line = fnt.substr(at, fnt.find('\n', at) - at);
    EXPECT_NE(line.find(" x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) + " "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" page=" + std::to_string(c.page) + " "), std::string::npos) << line;
    glyphloom_char now;
    ASSERT_EQ(glyphloom_dynamic_char(dynamic.Dynamic, id, &now), GLYPHLOOM_OK);
    EXPECT_EQ(std::tie(now.page, now.x, now.y), std::tie(c.page, c.x, c.y));
  }

  // Warm start from the offline build of "Hello".
  TAtlasHandle offline;
  glyphloom_context* context = glyphloom_context_new();
  ASSERT_EQ(glyphloom_build(context, settings.Settings, &offline.Atlas, nullptr), GLYPHLOOM_OK);
  glyphloom_context_free(context);
  TDynamicHandle warm;
  ASSERT_EQ(glyphloom_dynamic_new(settings.Settings, 2, 2, &warm.Dynamic, nullptr), GLYPHLOOM_OK);
  ASSERT_EQ(glyphloom_dynamic_warm_start(warm.Dynamic, offline.Atlas, &error.Error), GLYPHLOOM_OK)
      << error.Message();
  // Asks for the glyphs that came with the warm start as well as for new ones. All nine have to be
  // reported ready, so a caller need not know which were there before.
  RequestUtf8(warm.Dynamic, "Hello, world");
  TGrown started;
  PollUntilDone(warm.Dynamic, started);
  ASSERT_EQ(started.Ready.size(), 9u);
  glyphloom_info info;
  glyphloom_atlas_info(offline.Atlas, &info);
  glyphloom_page wantPage, gotPage;
  // Only page 0 is fetched on either side: the four glyphs of "Hello" at 24 pixels take a small
  // part of a 256 x 256 page.
  glyphloom_atlas_page(offline.Atlas, 0, &wantPage);
  glyphloom_dynamic_page(warm.Dynamic, 0, &gotPage);
  std::vector<glyphloom_char> boxes;
  for (std::size_t i = 0; i < info.chars; ++i) {
    glyphloom_char want;
    glyphloom_atlas_char(offline.Atlas, i, &want);
    const glyphloom_char& got = started.Ready.at(want.id);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(BoxPixels(gotPage, got), BoxPixels(wantPage, want));
  }
  for (const auto& [id, c] : started.Ready) boxes.push_back(c);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(boxes[i], boxes[j]));
  }
}

TEST(Dynamic, MisuseIsAnErrorNeverACrash) {
  TSettingsHandle settings;
  SetAll(settings.Settings, {{"pack", "true"}, {"font-file", kSans}, {"pack-channels", "true"}});
  TDynamicHandle dynamic;
  TErrorHandle error;
  EXPECT_EQ(glyphloom_dynamic_new(settings.Settings, 1, 1, &dynamic.Dynamic, &error.Error),
            GLYPHLOOM_BAD_SETTINGS);
  EXPECT_EQ(std::string(error.Error->setting), "pack-channels");
  EXPECT_EQ(dynamic.Dynamic, nullptr);
  // The settings are still the refused ones, yet the answer differs: a page cap of 0 is reported
  // as a bad argument ahead of the bad setting.
  EXPECT_EQ(glyphloom_dynamic_new(settings.Settings, 0, 1, &dynamic.Dynamic, nullptr),
            GLYPHLOOM_INVALID_ARGUMENT);
  const glyphloom_poll* poll = nullptr;
  EXPECT_EQ(glyphloom_dynamic_poll(nullptr, &poll), GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(glyphloom_dynamic_request(nullptr, nullptr, 0), GLYPHLOOM_INVALID_ARGUMENT);
  glyphloom_dynamic_free(nullptr);
}

}  // namespace
