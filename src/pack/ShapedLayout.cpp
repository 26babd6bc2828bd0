/*
 * Breaks UTF-8 text into lines, shapes each line and turns its glyphs into pen positions over an
 * atlas's boxes. Each paragraph is decoded with a table from characters back to bytes, measured in
 * one shaping to find the breaks, then shaped again line by line, put in visual order and walked
 * with a pen in 1/64 pixels. Positions, Glyphs and Offsets grow together, one entry per glyph.
 * Positions point into the boxes given, which must outlive the layout.
 */
#include "pack/ShapedLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Utf8.h"
#include "text/CharacterSet.h"

namespace {

bool BreaksAfter(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000;
}

// Kana and ideographs, between which a line may break without a space.
bool Ideographic(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

int Pixels(std::int64_t units) {
  // Halves round up for both signs: 96 units give 2 and -96 give -1.
  return static_cast<int>(std::floor(static_cast<double>(units) / 64 + 0.5));
}

// Whether a line goes right to left: its first run that is not a number
// does (none: left to right).
bool RightToLeft(const std::vector<TShapedGlyph>& logical) {
  const auto strong =
      std::find_if(logical.begin(), logical.end(), [](const TShapedGlyph& g) { return !g.Number; });
  return strong != logical.end() && strong->RightToLeft;
}

// The glyphs of a shaped line in visual order.
std::vector<TShapedGlyph> VisualOrder(const std::vector<TShapedGlyph>& logical) {
  const bool rtlParagraph = RightToLeft(logical);
  // Runs, then groups of runs of one direction, in the text's order.
  std::vector<std::vector<TShapedGlyph>> runs;
  for (const TShapedGlyph& g : logical) {
    // Glyphs within a run are in visual order already, so from here on only whole runs are moved.
    if (runs.empty() || runs.back().front().Run != g.Run) runs.emplace_back();
    runs.back().push_back(g);
  }
  if (runs.empty()) return {};
  std::vector<std::vector<std::vector<TShapedGlyph>>> groups;
  for (auto& run : runs) {
    if (groups.empty() || groups.back().front().front().RightToLeft != run.front().RightToLeft) {
      groups.emplace_back();
    }
    groups.back().push_back(std::move(run));
  }
  // With runs R1 R2 L3 R4 the groups are (R1 R2), (L3), (R4). Reversing the groups, then the runs
  // inside each right-to-left one, gives R4 L3 R2 R1.
  if (rtlParagraph) std::reverse(groups.begin(), groups.end());
  std::vector<TShapedGlyph> visual;
  for (auto& group : groups) {
    if (group.front().front().RightToLeft) std::reverse(group.begin(), group.end());
    for (const auto& run : group) visual.insert(visual.end(), run.begin(), run.end());
  }
  return visual;
}

}  // namespace

TShapedLayout LayOutShapedText(TEngineShaper& shaper, const TShapingOptions& options,
                               const TGlyphBoxes& boxes, int lineHeight, std::string_view utf8,
                               int width) {
  TShapedLayout layout;
  std::size_t paragraphStart = 0;
  // The <= lets an empty text, or one that ends in a line feed, still have its last, empty line.
  while (paragraphStart <= utf8.size()) {
    const std::size_t end = std::min(utf8.find('\n', paragraphStart), utf8.size());
    const std::string_view paragraph = utf8.substr(paragraphStart, end - paragraphStart);
    std::u32string text;
    std::vector<std::size_t> bytes;  // each character's offset in utf8
    for (std::size_t i = 0; i < paragraph.size();) {
      const TUtf8Char c = DecodeUtf8At(paragraph, i);
      if (c.Fault != TUtf8Fault::None) DecodeUtf8(paragraph);  // throws, naming the fault
      text.push_back(c.Value);
      bytes.push_back(paragraphStart + i);
      i += c.Length;
    }
    // The lines: broken after the last space within the width.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    if (width > 0 && !text.empty()) {
      std::vector<std::int64_t> advance(text.size(), 0);
      // Glyphs of one cluster add up on its first character; the other characters of a ligature
      // keep 0.
      for (const TShapedGlyph& g : shaper.Shape(text, options)) advance[g.Cluster] += g.XAdvance;
      std::size_t start = 0, lastBreak = 0;
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > start && (Ideographic(text[i]) || Ideographic(text[i - 1]))) lastBreak = i;
        sum += advance[i];
        // A space past the width does not force a break, so it stays at the line's end. With
        // characters 10 pixels wide and a width of 50, "aaa bbb" passes the width at index 5 and
        // breaks at 4. Without a break after start, a long word runs over the width.
        if (Pixels(sum) > width && lastBreak > start && !BreaksAfter(text[i])) {
          lines.emplace_back(start, lastBreak);
          start = lastBreak;
          sum = 0;
          // The characters since the break now belong to the new line, so their advances are
          // summed afresh.
          for (std::size_t k = start; k <= i; ++k) sum += advance[k];
        }
        if (BreaksAfter(text[i])) lastBreak = i + 1;
      }
      lines.emplace_back(start, text.size());
    } else {
      lines.emplace_back(0, text.size());
    }
    for (const auto& [first, last] : lines) {
      const int top = layout.Lines * lineHeight;
      ++layout.Lines;
      const std::u32string line = text.substr(first, last - first);
      // Shaped on its own, so its clusters count from the line's start; first is added to find the
      // byte.
      const std::vector<TShapedGlyph> logical = shaper.Shape(line, options);
      const std::vector<TShapedGlyph> visual = VisualOrder(logical);
      std::int64_t pen = 0;
      for (const TShapedGlyph& g : visual) pen += g.XAdvance;
      const bool rtl = RightToLeft(logical);
      const int shift = rtl && width > 0 ? width - Pixels(pen) : 0;
      pen = 0;
      std::int64_t rise = 0;
      for (const TShapedGlyph& g : visual) {
        const std::size_t byte = bytes[first + g.Cluster];
        const auto box = boxes.find({g.Face, g.Index});
        TPenPosition at;
        at.Code = line[g.Cluster];
        // Glyph 0 counts as missing even if the boxes hold one for it. The pen still moves by its
        // advance.
        at.Char = g.Index != 0 && box != boxes.end() ? &box->second : nullptr;
        at.X = shift + Pixels(pen + g.XOffset);
        // The shaper's y goes up and the layout's goes down, hence the minus.
        at.Y = top - Pixels(rise + g.YOffset);
        if (at.Char == nullptr) layout.Missing.push_back(byte);
        layout.Positions.push_back(at);
        layout.Glyphs.emplace_back(g.Face, g.Index);
        layout.Offsets.push_back(byte);
        pen += g.XAdvance;
        rise += g.YAdvance;
      }
    }
    paragraphStart = end + 1;
  }
  // Visual order can leave the bytes unsorted, and one character with several missing glyphs is
  // listed several times.
  std::sort(layout.Missing.begin(), layout.Missing.end());
  layout.Missing.erase(std::unique(layout.Missing.begin(), layout.Missing.end()),
                       layout.Missing.end());
  return layout;
}
