/*
 * Shapes text with HarfBuzz, run by run, over a list of faces. Shape first gives each character a
 * script, a face and a mark for numbers in right-to-left text, then cuts a run wherever one of the
 * three changes and shapes it with that face's font. The fonts, the buffer and the last options
 * parsed are kept in the state between calls, so calls on one shaper must not overlap.
 */
#include "pack/Shaping.h"

#include <memory>
#include <optional>

#include "pack/HarfBuzz.h"

namespace {

struct TFontFree {
  void operator()(hb_font_t* font) const { HarfBuzz().hb_font_destroy(font); }
};
struct TBufferFree {
  void operator()(hb_buffer_t* buffer) const { HarfBuzz().hb_buffer_destroy(buffer); }
};

// Such characters have no script of their own to shape by; splitting at them would cut words off
// from their spaces and marks.
bool TakesScriptBefore(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// Marks, spaces and punctuation stay with the face before them when it has
// them, so that a run is not broken where its own face can go on.
bool StaysWithFace(hb_unicode_general_category_t category) {
  switch (category) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_CONNECT_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_DASH_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_INITIAL_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_FINAL_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

std::vector<hb_feature_t> FeaturesOf(const std::vector<std::string>& names) {
  const THarfBuzz& hb = HarfBuzz();
  std::vector<hb_feature_t> features;
  for (const std::string& name : names) {
    hb_feature_t feature;
    if (!hb.hb_feature_from_string(name.c_str(), static_cast<int>(name.size()), &feature)) {
      // Thrown before the caller stores anything, so the features parsed earlier stay in place.
      throw EShapingFeature("'" + name + "' is not a feature HarfBuzz can read");
    }
    features.push_back(feature);
  }
  return features;
}

}  // namespace

// Fonts[i] is made from Faces[i], so one face number serves both lists.
struct TTextShaper::TState {
  std::vector<FT_Face> Faces;
  TFaceChooser FaceOf;
  std::vector<std::unique_ptr<hb_font_t, TFontFree>> Fonts;
  std::unique_ptr<hb_buffer_t, TBufferFree> Buffer;
  // The features and language of the options last given, parsed.
  std::optional<TShapingOptions> Parsed;
  std::vector<hb_feature_t> Features;
  hb_language_t Language = nullptr;
};

TTextShaper::TTextShaper(std::vector<FT_Face> faces, TFaceChooser faceOf)
    : state_(std::make_unique<TState>()) {
  const THarfBuzz& hb = HarfBuzz();
  state_->Faces = std::move(faces);
  state_->FaceOf = std::move(faceOf);
  // The referenced form makes each font hold its own reference to the FreeType face until
  // TFontFree destroys the font.
  for (FT_Face face : state_->Faces)
    state_->Fonts.emplace_back(hb.hb_ft_font_create_referenced(face));
  state_->Buffer.reset(hb.hb_buffer_create());
}

// Defaulted here and not in the header, since unique_ptr needs the complete TState to delete it.
TTextShaper::~TTextShaper() = default;

std::vector<TShapedGlyph> TTextShaper::Shape(const std::u32string& text,
                                             const TShapingOptions& options) {
  const THarfBuzz& hb = HarfBuzz();
  TState& st = *state_;
  if (!st.Parsed || !(*st.Parsed == options)) {
    st.Features = FeaturesOf(options.Features);
    st.Language = options.Language.empty()
                      ? nullptr
                      : hb.hb_language_from_string(options.Language.c_str(),
                                                   static_cast<int>(options.Language.size()));
    // Set last: if a feature cannot be read, Parsed still matches the older Features, and the same
    // bad options throw again next time.
    st.Parsed = options;
  }
  const std::vector<hb_feature_t>& features = st.Features;
  const std::vector<FT_Face>& faces = st.Faces;
  const TFaceChooser& faceOf = st.FaceOf;
  std::vector<hb_script_t> scripts(text.size());
  std::vector<int> faceAt(text.size());
  hb_unicode_funcs_t* unicode = hb.hb_unicode_funcs_get_default();
  // Each character's script: a common one takes the script before it (the
  // first script of the text at its start).
  hb_script_t first = HB_SCRIPT_COMMON;
  // Finds the script for common characters at the start: in "(" followed by Hebrew letters the
  // bracket becomes Hebrew. A text with no other script stays HB_SCRIPT_COMMON.
  for (char32_t c : text) {
    const hb_script_t s = hb.hb_unicode_script(unicode, c);
    if (!TakesScriptBefore(s)) {
      first = s;
      break;
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const hb_script_t s = hb.hb_unicode_script(unicode, text[i]);
    scripts[i] = TakesScriptBefore(s) ? (i == 0 ? first : scripts[i - 1]) : s;
    unsigned index = 0;
    int face = faceOf(text[i], index);
    // Compares with the face finally chosen for the character before, so a row of marks or spaces
    // stays with one face. A glyph index of 0 means that face lacks the character. The number
    // faceOf returns is used as an index unchecked, so it must lie within faces.
    if (i > 0 && face != faceAt[i - 1] &&
        StaysWithFace(hb.hb_unicode_general_category(unicode, text[i])) &&
        FT_Get_Char_Index(faces[static_cast<std::size_t>(faceAt[i - 1])], text[i]) != 0) {
      face = faceAt[i - 1];
    }
    faceAt[i] = face;
  }
  // Numbers in right-to-left text read left to right, as the bidirectional
  // algorithm puts them: digits, and a separator between two digits, are a
  // run of their own in left-to-right order.
  std::vector<bool> number(text.size(), false);
  const auto digit = [&](std::size_t i) {
    return hb.hb_unicode_general_category(unicode, text[i]) ==
           HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Digits are common characters and have taken the script before them, so after Hebrew they
    // count as right-to-left here. In "12.5" all four characters are marked; in "12." the dot is
    // not, as no digit follows it.
    if (hb.hb_script_get_horizontal_direction(scripts[i]) != HB_DIRECTION_RTL) continue;
    const bool separator = (text[i] == U'.' || text[i] == U',' || text[i] == U':') && i > 0 &&
                           i + 1 < text.size() && digit(i - 1) && digit(i + 1);
    number[i] = digit(i) || separator;
  }
  const auto& fonts = st.Fonts;
  const auto& buffer = st.Buffer;
  const hb_language_t language = st.Language;
  std::vector<TShapedGlyph> shaped;
  unsigned run = 0;
  for (std::size_t start = 0; start < text.size(); ++run) {
    std::size_t end = start + 1;
    while (end < text.size() && scripts[end] == scripts[start] && faceAt[end] == faceAt[start] &&
           number[end] == number[start]) {
      ++end;
    }
    hb_buffer_t* b = buffer.get();
    // The one buffer serves each run in turn, so the glyphs of the run before must go first.
    hb.hb_buffer_clear_contents(b);
    // The whole text as context, so that a run joins its neighbours as
    // the text does.
    hb.hb_buffer_add_utf32(b, reinterpret_cast<const std::uint32_t*>(text.data()),
                           static_cast<int>(text.size()), static_cast<unsigned>(start),
                           static_cast<int>(end - start));
    const hb_direction_t direction =
        number[start] ? HB_DIRECTION_LTR : hb.hb_script_get_horizontal_direction(scripts[start]);
    hb.hb_buffer_set_script(b, scripts[start]);
    // HarfBuzz may give HB_DIRECTION_INVALID for a script with no settled direction; whatever is
    // not right to left is shaped left to right.
    hb.hb_buffer_set_direction(b,
                               direction == HB_DIRECTION_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (language != nullptr) hb.hb_buffer_set_language(b, language);
    const int face = faceAt[start];
    hb.hb_shape(fonts[static_cast<std::size_t>(face)].get(), b, features.data(),
                static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb.hb_buffer_get_glyph_infos(b, &count);
    const hb_glyph_position_t* positions = hb.hb_buffer_get_glyph_positions(b, &count);
    for (unsigned g = 0; g < count; ++g) {
      // After shaping, codepoint holds the glyph index. Clusters count from the start of the whole
      // text, not of the run, because the buffer was given the whole text with an offset: a run
      // starting at character 5 has clusters from 5 up.
      shaped.push_back(TShapedGlyph{face, infos[g].codepoint, infos[g].cluster,
                                    positions[g].x_advance, positions[g].y_advance,
                                    positions[g].x_offset, positions[g].y_offset,
                                    direction == HB_DIRECTION_RTL, run, number[start]});
    }
    // The run number goes up with each pass, so a change in Run marks a boundary even between runs
    // of one direction.
    start = end;
  }
  return shaped;
}
