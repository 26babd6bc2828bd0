// The packed atlas for engines, from the character set to the written
// pages, descriptor and preview.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "build/BuildParts.h"
#include "build/FontFile.h"
#include "build/PackedParts.h"
#include "build/Report.h"
#include "export/AtlasFiles.h"
#include "export/IOCheck.h"
#include "export/OutputFiles.h"
#include "export/OwnFiles.h"
#include "export/PngFile.h"
#include "pack/Channels.h"
#include "pack/EngineGlyphs.h"
#include "pack/Pages.h"
#include "pack/Preview.h"
#include "pack/ShapedLayout.h"
#include "platform/Bitmap.h"
#include "platform/CodePage.h"
#include "platform/Parallel.h"
#include "platform/RunTime.h"
#include "platform/Temporaries.h"
#include "platform/TextEngine.h"
#include "settings/SettingId.h"

namespace {

// N: --output without a descriptor's extension, else FACE_PIXELSpx as a
// plain file name (the face's own name never leads elsewhere).
std::string BaseNameOf(const TAtlasSettings& options, const std::string& family, int pixels) {
  if (options.Output.empty()) return PlainFileName(family + "_" + IntToStr(pixels) + "px");
  const std::string base = AtlasFilesStem(options.Output, TAtlasLayout::Packed);
  if (base.ends_with("/")) {
    throw ESettingsError(TSettingId::Output,
                         OptionName(TSettingId::Output) + " " + options.Output +
                             " names a folder; give a file name in it, such as " + base + "atlas");
  }
  return base;
}

std::string CharacterName(char32_t c) {
  const bool printable = c >= 0x20 && !(c >= 0x7F && c < 0xA0);
  return CodePointName(c) + (printable ? " '" + Utf8Of(c) + "'" : "");
}

// The characters without a glyph: those the face has none for, and those
// whose glyph has no shape though the face claims it and the character is
// not blank by right (a damaged face).
std::vector<char32_t> MissingOf(const TGlyphSet& glyphs) {
  std::vector<char32_t> missing = glyphs.Missing;
  for (const TGlyph& g : glyphs.Glyphs) {
    if (g.Present && !g.Shape && !IsGlyphCode(g.Code) && !IsBlankCharacter(g.Code)) {
      missing.push_back(g.Code);
    }
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

// Whether `code` is in the atlas with a glyph of the face's own.
bool HasOwnGlyph(const TGlyphSet& glyphs, char32_t code) {
  const auto at = std::lower_bound(glyphs.Glyphs.begin(), glyphs.Glyphs.end(), code,
                                   [](const TGlyph& g, char32_t c) { return g.Code < c; });
  return at != glyphs.Glyphs.end() && at->Code == code && at->Present;
}

// The characters of the preview text the atlas has no char for, which the
// preview leaves out; line feeds are line breaks.
std::vector<char32_t> NotInAtlas(const std::u32string& text, const TGlyphSet& glyphs) {
  std::vector<char32_t> absent;
  for (char32_t c : text) {
    if (c == U'\n') continue;
    const auto at = std::lower_bound(glyphs.Glyphs.begin(), glyphs.Glyphs.end(), c,
                                     [](const TGlyph& g, char32_t code) { return g.Code < code; });
    if (at == glyphs.Glyphs.end() || at->Code != c) absent.push_back(c);
  }
  std::sort(absent.begin(), absent.end());
  absent.erase(std::unique(absent.begin(), absent.end()), absent.end());
  return absent;
}

std::string ReportOf(const TFaceMatch& face, const TAtlasSettings& options, bool fromFile,
                     const TFaceMetrics& metrics, const TCharacterSet& set,
                     const std::vector<char32_t>& missing, const TGlyphSet& glyphs,
                     const std::vector<TMatchedFont>& faces, const TVariationFacts& variations) {
  std::string text = FaceReportLines(face, options.FontName, fromFile);
  text += "em height: " + IntToStr(metrics.Size) + "\n";
  text += "line height: " + IntToStr(metrics.LineHeight) + "\n";
  text += "baseline: " + IntToStr(metrics.Ascent) + "\n";
  text += StrikeReportLine(metrics.Strike);
  text += "characters: " + IntToStr(static_cast<std::int64_t>(set.Size())) + "\n";
  if (faces.size() > 1) {
    // What each face supplied, in the order they are tried.
    for (std::size_t f = 0; f < faces.size(); ++f) {
      std::vector<char32_t> supplied;
      for (const TGlyph& g : glyphs.Glyphs) {
        if (g.Present && g.Face == static_cast<int>(f)) supplied.push_back(g.Code);
      }
      text += "face " + IntToStr(static_cast<std::int64_t>(f + 1)) + ": " +
              FaceName(faces[f].Face) + ", " + faces[f].Face.File + (f == 0 ? " (main)" : "") +
              ": " + IntToStr(static_cast<std::int64_t>(supplied.size())) + " characters" +
              (supplied.empty() ? std::string() : ", " + CodePointRuns(supplied)) + "\n";
    }
    text += "characters without a glyph in any face: ";
  } else {
    text += "characters without a glyph in the face: ";
  }
  text += (missing.empty() ? std::string("none") : CodePointRuns(missing)) + "\n";
  if (!variations.Axes.empty()) {
    text += "axes:";
    for (const TAxisRange& axis : variations.Axes) text += " " + AxisRangeText(axis) + ",";
    text.back() = '\n';
    std::string names;
    for (const std::string& name : variations.Instances)
      names += (names.empty() ? "" : ", ") + name;
    text += "named instances: " + (names.empty() ? std::string("none") : names) + "\n";
  }
  if (options.Preview) {
    const std::vector<char32_t> absent = NotInAtlas(DecodeUtf8(*options.Preview), glyphs);
    text += "preview characters not in the atlas: " +
            (absent.empty() ? std::string("none") : CodePointRuns(absent)) + "\n";
  }
  return text;
}

// What the texts and glyph ids brought: the glyphs that no character names,
// which only the JSON descriptor carries, and each string (file and line)
// that needs a glyph no face has.
std::string TextReportOf(const TAtlasSettings& options, const TGlyphSet& glyphs,
                         const TTextGlyphs& text) {
  if (options.Texts.empty() && !options.AllGlyphs && options.GlyphRanges.empty()) return {};
  std::string out;
  std::map<int, std::string> byFace;
  std::size_t count = 0;
  for (const TGlyph& g : glyphs.Glyphs) {
    if (!IsGlyphCode(g.Code) || !g.Present) continue;
    ++count;
    byFace[g.Face] += " " + IntToStr(static_cast<std::int64_t>(g.Index));
  }
  out += "glyphs without a character, in the JSON descriptor alone: " +
         IntToStr(static_cast<std::int64_t>(count)) + "\n";
  for (const auto& [face, ids] : byFace) {
    out += "  face " + IntToStr(face + 1) + ", glyphs" + ids + "\n";
  }
  out += "strings that need a glyph no face has: ";
  if (text.Wanting.empty()) out += "none";
  for (std::size_t i = 0; i < text.Wanting.size(); ++i) {
    const TAtlasSettings::TText& t = options.Texts[text.Wanting[i]];
    out += (i ? ", " : "") + (t.File.empty() ? OptionName(TSettingId::Text) + " \"" + t.Text + "\""
                                             : t.File + ":" + IntToStr(t.Line));
  }
  return out + "\n";
}

std::optional<std::string> StrictFailureOf(const TFaceMatch& face, const TAtlasSettings& options,
                                           const TFaceMetrics& metrics,
                                           const std::vector<char32_t>& missing,
                                           std::size_t faces) {
  if (face.Substituted) {
    return OptionName(TSettingId::Strict) + ": no installed face is called \"" + options.FontName +
           "\"; " + FaceName(face) + " stood in for it. Name an installed face (" +
           OptionName(TSettingId::ListFonts) + ") or give " + OptionName(TSettingId::FontFile);
  }
  if (!missing.empty()) {
    return OptionName(TSettingId::Strict) + ": " +
           (faces > 1 ? "no face of the list (" + FaceName(face) + " and its fallbacks)"
                      : FaceName(face)) +
           " has no glyph for " + CodePointRuns(missing) +
           "; choose a face that covers them, add a " + OptionName(TSettingId::Fallback) +
           ", or leave them out of the set";
  }
  if (auto strike = StrikeFailure(metrics.Strike, face)) return strike;
  return std::nullopt;
}

// Whether the atlas is built from texts or glyph ids, and so keyed by glyph
// as well as by character.
bool ByGlyph(const TAtlasSettings& options) {
  return !options.Texts.empty() || options.AllGlyphs || !options.GlyphRanges.empty();
}

// The line that says why the atlas was not written and what the folder
// holds now.
std::string SetWriteFailure(const ESetWriteError& e) {
  if (e.NoNewFile) {
    return FolderOf(e.File) + " takes no new file (no write access, immutable or read-only), so " +
           e.File +
           " cannot be written beside the file it replaces; nothing was written. Make the folder "
           "writable or choose another " +
           OptionName(TSettingId::Output);
  }
  return e.File + ": " + SystemWords(e) +
         (e.Replaced ? "; the files before it were replaced, the descriptor was not"
                     : "; no file was replaced") +
         "; check that the folder exists, can be written and has room, and that no folder has "
         "that name, or choose another " +
         OptionName(TSettingId::Output);
}

// What to change when no face can be opened.
std::string NameAFace() {
  return "; name an installed face (" + OptionName(TSettingId::ListFonts) + ") or give " +
         OptionName(TSettingId::FontFile);
}

// ---- Font: the main face, the character set, the list of faces -------------

TCharacterSet CharacterSetOf(const TAtlasSettings& options, const TFaceMatch& face) {
  TCharacterSet set = options.Characters;
  if (options.CharsetGiven || !options.CharactersGiven) {
    set.Merge(TCharacterSet::OfCodePage(face.CodePage));
  }
  if (set.Empty() && !ByGlyph(options)) {
    throw ESettingsError(TSettingId::Chars, "the character set is empty; give characters with " +
                                                OptionName(TSettingId::Chars) + ", " +
                                                OptionName(TSettingId::CharsFile) + ", " +
                                                OptionName(TSettingId::Ranges) + " or " +
                                                OptionName(TSettingId::Charset));
  }
  return set;
}

// The setting a list of faces that cannot be drawn as asked must change.
ESettingsError FaceChoiceError(const EFaceChoiceError& e) {
  switch (e.Fault) {
    case EFaceChoiceError::kNoSuchFallback:
      return ESettingsError(TSettingId::Fallback,
                            OptionName(TSettingId::Fallback) + ": " + e.Message +
                                "; name an installed face (" + OptionName(TSettingId::ListFonts) +
                                "), give " + OptionName(TSettingId::FallbackFile) + ", or auto");
    case EFaceChoiceError::kColorField:
      return ESettingsError(TSettingId::Field, e.Message + "; leave out " +
                                                   OptionName(TSettingId::Field) + " (or " +
                                                   OptionName(TSettingId::Sdf) + ") or that face");
    case EFaceChoiceError::kSmallStrikes:
      break;
  }
  return ESettingsError(e.Message);
}

}  // namespace

int FieldRange(const TAtlasSettings& options) {
  return options.Range + 2 * options.Effects.Outline;
}

TBMFont DescriptorOf(const TAtlasSettings& options, const TFaceMatch& face, const TFont& font,
                     const TFaceMetrics& metrics, const TGlyphSet& glyphs,
                     const TPageLayout& layout, const TPackedNames& names,
                     const std::vector<TKerningPair>& kernings, TGlyphBoxes& boxes) {
  TBMFont fnt;
  fnt.Face = face.Family;
  fnt.Size = -font.Height;
  fnt.Bold = (font.Style & fsBold) != 0;
  fnt.Italic = (font.Style & fsItalic) != 0;
  fnt.Unicode = true;
  fnt.Padding = {options.Padding.Up, options.Padding.Right, options.Padding.Down,
                 options.Padding.Left};
  fnt.SpacingH = options.Spacing.H;
  fnt.SpacingV = options.Spacing.V;
  fnt.LineHeight = metrics.LineHeight;
  fnt.Base = metrics.Ascent;
  fnt.ScaleW = layout.Width;
  fnt.ScaleH = layout.Height;
  fnt.Outline = options.Effects.Outline;
  // The outline as a layer of its own; with a field the field holds it.
  const bool outlineLayer = options.Effects.Outline > 0 && !options.Field;
  const bool color = std::any_of(glyphs.Glyphs.begin(), glyphs.Glyphs.end(),
                                 [](const TGlyph& g) { return g.Color; });
  if (options.PackChannels) {
    fnt.Packed = true;
    fnt.AlphaChnl = fnt.RedChnl = fnt.GreenChnl = fnt.BlueChnl =
        outlineLayer ? kChnlGlyphAndOutline : kChnlGlyph;
  } else if (options.Channels) {
    fnt.AlphaChnl = ChannelCode(options.Channels->Alpha);
    fnt.RedChnl = ChannelCode(options.Channels->Red);
    fnt.GreenChnl = ChannelCode(options.Channels->Green);
    fnt.BlueChnl = ChannelCode(options.Channels->Blue);
  } else if (options.Effects.Any() && !options.Field) {
    // In colour: the glyph and outline in the colour channels, their
    // coverage (the outline holds the glyph) in alpha.
    fnt.RedChnl = fnt.GreenChnl = fnt.BlueChnl = kChnlGlyphAndOutline;
    fnt.AlphaChnl = outlineLayer ? kChnlOutline : kChnlGlyph;
  } else if (color) {
    // Colour glyphs hold all four channels; the others the ink colour with
    // their coverage in alpha, which a reader tints as it tints any glyph.
  } else if (options.AlphaPages) {
    // Grey pages: the coverage in every colour channel, no alpha of their own.
    fnt.AlphaChnl = kChnlOne;
  } else {
    const TColor rgb = ColorToRGB(font.Color);
    auto channel = [](TColor component) {
      return component == 0xFF ? kChnlOne : component == 0 ? kChnlZero : kChnlGlyph;
    };
    fnt.RedChnl = channel(rgb & 0xFF);
    fnt.GreenChnl = channel(rgb >> 8 & 0xFF);
    fnt.BlueChnl = channel(rgb >> 16 & 0xFF);
  }
  for (const std::string& page : names.Pages) fnt.Pages.push_back(BaseName(page));
  fnt.Chars.reserve(glyphs.Glyphs.size());
  const bool byGlyph = ByGlyph(options);
  std::set<std::pair<int, unsigned>> listed;
  for (std::size_t i = 0; i < glyphs.Glyphs.size(); ++i) {
    const TGlyph& g = glyphs.Glyphs[i];
    TBMChar c;
    c.Id = g.Code;
    if (g.Width > 0 && g.Height > 0) {
      c.X = static_cast<std::uint32_t>(layout.Places[i].X);
      c.Y = static_cast<std::uint32_t>(layout.Places[i].Y);
      c.Width = static_cast<std::uint32_t>(g.Width);
      c.Height = static_cast<std::uint32_t>(g.Height);
      c.XOffset = g.XOffset;
      c.YOffset = g.YOffset;
      c.Page = layout.Places[i].Page;
      if (options.PackChannels) {
        c.Page = PageOfPlane(layout.Places[i].Page);
        c.Chnl = ChnlOfPlane(layout.Places[i].Page);
      }
    }
    c.XAdvance = g.Advance;
    if (g.Present && g.Face >= 0) boxes.try_emplace({g.Face, g.Index}, c);
    if (byGlyph && g.Present && g.Face >= 0 && listed.emplace(g.Face, g.Index).second) {
      fnt.Glyphs.push_back(TBMGlyph{g.Face, g.Index, c.X, c.Y, c.Width, c.Height, c.XOffset,
                                    c.YOffset, c.XAdvance, c.Page, c.Chnl});
    }
    // A glyph by id names no character: the glyphs table alone has it.
    if (!IsGlyphCode(g.Code)) fnt.Chars.push_back(c);
  }
  std::sort(fnt.Glyphs.begin(), fnt.Glyphs.end(), [](const TBMGlyph& a, const TBMGlyph& b) {
    return std::pair(a.Face, a.Index) < std::pair(b.Face, b.Index);
  });
  for (const TKerningPair& k : kernings) fnt.Kernings.push_back({k.First, k.Second, k.Amount});
  if (options.Field) {
    // The field reaches half its range beyond the ink on every side, which
    // readers of distance fields take as padding.
    const int range = FieldRange(options);
    for (int& side : fnt.Padding) side += (range + 1) / 2;
    fnt.DistanceRange = range;
    fnt.FieldType = std::string(FieldTypeName(*options.Field));
    // The channels hold the field whatever the font colour: one field in
    // RGB (grey pages: in the grey) or three, with alpha one, or three and
    // the true distance in alpha.
    const int channels = FieldChannels(*options.Field);
    fnt.RedChnl = fnt.GreenChnl = fnt.BlueChnl = kChnlGlyph;
    fnt.AlphaChnl = channels == 4 ? kChnlGlyph : kChnlOne;
  }
  return fnt;
}

// The atlas's contents for a front end: each char's face is the one that
// drew its glyph.
TAtlasContents ContentsOf(TBMFont descriptor, const std::vector<TMatchedFont>& faces,
                          const TGlyphSet& glyphs) {
  TAtlasContents contents;
  for (const TMatchedFont& f : faces) contents.Faces.push_back(f.Face);
  contents.CharFaces.reserve(descriptor.Chars.size());
  for (const TBMChar& c : descriptor.Chars) {
    const auto g =
        std::lower_bound(glyphs.Glyphs.begin(), glyphs.Glyphs.end(), c.Id,
                         [](const TGlyph& glyph, std::uint32_t id) { return glyph.Code < id; });
    const bool known = g != glyphs.Glyphs.end() && g->Code == c.Id && g->Face >= 0 &&
                       g->Face < static_cast<int>(faces.size());
    contents.CharFaces.push_back(known ? g->Face : -1);
  }
  contents.Descriptor = std::move(descriptor);
  return contents;
}

TPageImage PageImage(const TAtlasSettings& options, const TPage& page, TColor color) {
  TPageImage image;
  image.Width = page.Width;
  image.Height = page.Height;
  image.Color = ColorToRGB(color);
  if (!page.Rgba.empty()) {
    image.Form = TPageImage::TForm::Rgba;
    image.Pixels = page.Rgba.data();
    return image;
  }
  image.Pixels = page.Coverage.data();
  image.Form = options.Field && !options.AlphaPages ? TPageImage::TForm::Field
               : options.AlphaPages                 ? TPageImage::TForm::Grey
                                                    : TPageImage::TForm::Coverage;
  return image;
}

namespace {

// The threads a set is drawn on when none are asked for: no more than it
// has runs of characters worth a thread's start and its share of the
// syncs (256 glyphs of coverage, 32 of a distance field, which costs about
// ten times as much), so that a small set on every processor is never
// slower than on one.
int ThreadsForSet(const TAtlasSettings& options, std::size_t characters) {
  const std::size_t perThread = options.Field ? 32 : 256;
  const std::size_t runs = std::max<std::size_t>(1, (characters + perThread - 1) / perThread);
  return static_cast<int>(std::min<std::size_t>(runs, static_cast<std::size_t>(Processors())));
}

}  // namespace

TFaceMatch MainFace(const TBuildRequest& run, const TFont& font) {
  const TAtlasSettings& options = run.Settings;
  return Drawing(
      [&] {
        return options.FontFile.empty()
                   ? run.Engine->Match(font)
                   : FontFileFace(*run.Engine, options.FontFile, options.FaceIndex, font);
      },
      NameAFace(), TSettingId::FontFile);
}

// A fallback file is checked as the main face's file is, a name must be an
// installed face's, auto stands for the faces fontconfig falls back on for
// what the faces before it leave.
TFaces OpenFaces(const TBuildRequest& run, const TFont& font, const TCharacterSet& set) {
  const TAtlasSettings& options = run.Settings;
  TFaces faces;
  TFaceRequest& request = faces.Request;
  request =
      TFaceRequest{options.FontFile, options.FaceIndex, font, options.Field, FieldRange(options)};
  request.Instance = options.Instance;
  request.Axes = options.Axes;
  request.Fallbacks = options.Fallbacks;
  request.Outline = options.Effects.Outline;
  request.Engine = run.Engine;
  request.Controls = run.Rendering;
  Drawing(
      [&] {
        try {
          for (const TFallbackChoice& choice : options.Fallbacks) {
            if (!choice.File.empty()) {
              FontFileFace(*run.Engine, choice.File, choice.Index, font, TSettingId::FallbackFile);
            }
          }
          request = Resolved(request, set.Characters());
          faces.Matches = FacesOf(request, {});
          faces.Source = NewEngineGlyphSource(request);
        } catch (const EFaceChoiceError& e) {
          throw FaceChoiceError(e);
        } catch (const EVariationError& e) {
          const TSettingId setting = e.AboutInstance ? TSettingId::Instance : TSettingId::Axis;
          throw ESettingsError(setting, OptionName(setting) + ": " + e.Message);
        }
      },
      NameAFace());
  return faces;
}

TGlyphOptions PackedGlyphOptions(const TBuildRequest& run) {
  const TAtlasSettings& options = run.Settings;
  TGlyphOptions glyphOptions;
  glyphOptions.Padding = options.Padding;
  glyphOptions.Effects = options.Effects;
  glyphOptions.KeepMissing = options.KeepMissing;
  glyphOptions.Jobs = run.Threads;
  return glyphOptions;
}

void FinishPage(const TAtlasSettings& options, TPage& page, TColor fontColor, int jobs,
                TPage* shown) {
  const bool inColor = options.Effects.Any() && !options.Field && !options.PackChannels;
  // msdf's alpha is 255 over the whole page, between glyphs as well.
  if (options.Field == TFieldType::Msdf) {
    for (std::size_t p = 3; p < page.Rgba.size(); p += 4) page.Rgba[p] = 255;
  }
  if (options.Channels) {
    if (shown != nullptr) {
      *shown = page;
      if (inColor) ComposeColor(*shown, fontColor, options.Effects, jobs);
    }
    ComposeChannels(page, *options.Channels);
  } else if (inColor) {
    ComposeColor(page, fontColor, options.Effects, jobs);
  }
}

namespace {

// The codes of the glyphs to draw: the characters, then the glyphs by id
// beyond them that the texts shape to and that were asked for by id.
struct TGlyphCodes {
  std::vector<char32_t> Codes;
  TTextGlyphs Text;
};

TGlyphCodes GlyphCodesOf(const TAtlasSettings& options, const TFaceRequest& request,
                         const TCharacterSet& set) {
  TGlyphCodes result;
  result.Codes = set.Characters();
  Drawing([&] {
    try {
      if (!options.Texts.empty()) {
        std::vector<std::string> strings;
        for (const TAtlasSettings::TText& t : options.Texts) strings.push_back(t.Text);
        result.Text = EngineTextGlyphs(request, strings, set.Characters(), options.Shaping);
      }
    } catch (const EShapingFeature& e) {
      throw ESettingsError(TSettingId::Features,
                           OptionName(TSettingId::Features) + ": " + e.Message +
                               "; give features such as liga, -kern or smcp=1");
    }
    std::set<char32_t> byId(result.Text.Codes.begin(), result.Text.Codes.end());
    if (options.AllGlyphs || !options.GlyphRanges.empty()) {
      const unsigned count = std::min(EngineGlyphCount(request), kMaxGlyphCodeIndex + 1);
      if (options.AllGlyphs) {
        for (unsigned id = 0; id < count; ++id) byId.insert(GlyphCode(0, id));
      }
      for (const auto& [first, last] : options.GlyphRanges) {
        for (unsigned id = first; id <= last && id < count; ++id) byId.insert(GlyphCode(0, id));
      }
    }
    result.Codes.insert(result.Codes.end(), byId.begin(), byId.end());
  });
  return result;
}

// ---- Kerning and glyphs ------------------------------------------------------

// The kerning pairs, shaped on threads of their own while the glyphs are
// drawn and laid out on pages (with one thread, when first waited for). A
// failure of the kerning (a set whose pairs are beyond the caps) is the
// build's whatever the glyphs gave, and leaves the glyphs not yet begun
// undrawn.
class TKerning {
 public:
  TKerning(const TAtlasSettings& options, const TFaceRequest& request, const TCharacterSet& set,
           int jobs, TBuildEvents& events) {
    if (!options.Kerning) return;
    events.Stage(TBuildStage::Kerning);
    const auto policy =
        jobs > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
    pairs_ = std::async(policy, [this, &request, &set, jobs] {
      try {
        return EngineKerningPairs(request, set.Characters(), jobs);
      } catch (...) {
        failed_ = true;
        throw;
      }
    });
  }
  TKerning(const TKerning&) = delete;
  TKerning& operator=(const TKerning&) = delete;

  // Set once the kerning has failed.
  const std::atomic<bool>* FailedFlag() const { return &failed_; }

  // The pairs (none without --kerning), waited for once; the kerning's
  // failure as the build's.
  std::vector<TKerningPair>& Pairs() {
    if (!pairs_.valid()) return taken_;
    try {
      taken_ = pairs_.get();
    } catch (const EKerningLimit& e) {
      throw ESettingsError(TSettingId::Kerning,
                           OptionName(TSettingId::Kerning) + ": " + e.Message +
                               "; give a smaller character set, or leave out " +
                               OptionName(TSettingId::Kerning));
    } catch (const ESettingsError&) {
      throw;
    } catch (const Exception& e) {
      throw EBuildFailure{TBuildOutcome::CannotDraw, e.Message};
    }
    return taken_;
  }

 private:
  std::atomic<bool> failed_{false};
  std::future<std::vector<TKerningPair>> pairs_;
  std::vector<TKerningPair> taken_;
};

TGlyphOptions GlyphOptionsOf(const TBuildRequest& run, const TKerning& kerning,
                             TBuildEvents& events) {
  const TAtlasSettings& options = run.Settings;
  TGlyphOptions glyphOptions = PackedGlyphOptions(run);
  glyphOptions.Progress = [&events](std::size_t done, std::size_t total) {
    events.Progress(done, total);
  };
  glyphOptions.Abandon = kerning.FailedFlag();
  // A glyph is checked against the page before it is drawn: the work on one
  // grows with its area, which a font from outside may make anything.
  glyphOptions.MaxWidth = options.PageWidth > 0 ? options.PageWidth : options.MaxPageWidth;
  glyphOptions.MaxHeight = options.PageHeight > 0 ? options.PageHeight : options.MaxPageHeight;
  glyphOptions.MaxPixels = kMaxGlyphPixels;
  return glyphOptions;
}

// `atLeast`: the size known before the glyph is drawn, a few pixels short.
std::string GlyphTooLargeForPage(char32_t code, int width, int height, int pageWidth,
                                 int pageHeight, bool atLeast) {
  return "the glyph of " + CharacterName(code) + " is " + (atLeast ? "at least " : "") +
         IntToStr(width) + " x " + IntToStr(height) +
         " pixels with its padding, larger than a page of " + IntToStr(pageWidth) + " x " +
         IntToStr(pageHeight) + "; give a larger " + OptionName(TSettingId::MaxSize) + " (or " +
         OptionName(TSettingId::Width) + " and " + OptionName(TSettingId::Height) +
         "), a smaller font, less " + OptionName(TSettingId::Padding) + " or smaller effects";
}

// The glyphs; a failure to draw them is the build's once the kerning's is
// known not to come first.
TGlyphSet DrawGlyphs(const TGlyphSource& source, const std::vector<char32_t>& codes,
                     const TGlyphOptions& glyphOptions, TKerning& kerning) {
  std::optional<EGlyphTooLarge> tooLarge;
  TGlyphSet glyphs;
  try {
    glyphs = Drawing([&] {
      try {
        return RasteriseGlyphs(source, codes, glyphOptions);
      } catch (const EGlyphTooLarge& e) {
        tooLarge = e;
        return TGlyphSet{};
      }
    });
    // A glyph by id that a character of the set draws already is that
    // character's; the glyphs by id come last, so none is another's image.
    std::erase_if(glyphs.Glyphs,
                  [](const TGlyph& g) { return IsGlyphCode(g.Code) && g.SameAs >= 0; });
  } catch (const EBuildFailure&) {
    kerning.Pairs();
    throw;
  }
  if (!tooLarge) return glyphs;
  kerning.Pairs();
  const EGlyphTooLarge& e = *tooLarge;
  if (e.Width > glyphOptions.MaxWidth || e.Height > glyphOptions.MaxHeight) {
    throw ESettingsError(TSettingId::MaxSize,
                         GlyphTooLargeForPage(e.Code, e.Width, e.Height, glyphOptions.MaxWidth,
                                              glyphOptions.MaxHeight, !e.Exact));
  }
  throw ESettingsError(TSettingId::MaxSize,
                       "the glyph of " + CharacterName(e.Code) +
                           (e.Exact ? " is " : " is at least ") + IntToStr(e.Width) + " x " +
                           IntToStr(e.Height) + " pixels, beyond the " +
                           GroupedDigits(kMaxGlyphPixels) +
                           " pixels a glyph may have; give a smaller font or smaller effects");
}

// The glyphs laid out on pages, or the glyph too large for a page, which is
// told after the checks that come before it.
struct TLaidOut {
  TPageLayout Layout;
  std::optional<EBoxTooLarge> TooLarge;
};

TLaidOut LayOut(const TAtlasSettings& options, const TGlyphSet& glyphs, int jobs) {
  TPageOptions pageOptions;
  pageOptions.Width = options.PageWidth;
  pageOptions.Height = options.PageHeight;
  pageOptions.PowerOfTwo = options.PowerOfTwo;
  pageOptions.MaxWidth = options.MaxPageWidth;
  pageOptions.MaxHeight = options.MaxPageHeight;
  pageOptions.Spacing = options.Spacing;
  pageOptions.Jobs = jobs;
  TLaidOut laid;
  try {
    laid.Layout = options.PackChannels ? LayOutGlyphPlanes(glyphs.Glyphs, pageOptions)
                                       : LayOutGlyphPages(glyphs.Glyphs, pageOptions);
  } catch (const EBoxTooLarge& e) {
    laid.TooLarge = e;
  }
  return laid;
}

bool AnyColor(const TGlyphSet& glyphs) {
  return std::any_of(glyphs.Glyphs.begin(), glyphs.Glyphs.end(),
                     [](const TGlyph& g) { return g.Color; });
}

// A glyph of one channel has no room for colours of its own.
void CheckPackedChannels(const TAtlasSettings& options, const TGlyphSet& glyphs) {
  if (!options.PackChannels) return;
  const auto color = std::find_if(glyphs.Glyphs.begin(), glyphs.Glyphs.end(),
                                  [](const TGlyph& g) { return g.Color; });
  if (color != glyphs.Glyphs.end()) {
    throw ESettingsError(TSettingId::PackChannels,
                         OptionName(TSettingId::PackChannels) +
                             " puts each glyph in one channel, and the glyph of " +
                             CharacterName(color->Code) +
                             " has colours of its own, which need all four; leave out " +
                             OptionName(TSettingId::PackChannels) + " or the colour characters");
  }
}

// --report's text, and --strict's refusal.
void ReportAndCheck(const TBuildRequest& run, const TFaceMatch& face, const TFaces& faces,
                    const TFaceMetrics& metrics, const TCharacterSet& set, const TGlyphSet& glyphs,
                    const std::vector<TKerningPair>& kernings, const TTextGlyphs& text,
                    TBuildEvents& events) {
  const TAtlasSettings& options = run.Settings;
  std::string rendering;
  if (options.Report)
    rendering = Drawing([&] { return EngineRenderingDescription(faces.Request); });
  const std::vector<char32_t> missing = MissingOf(glyphs);
  std::vector<char32_t> drawnEmpty;
  for (const TGlyph& g : glyphs.Glyphs) {
    if (g.Present && g.DrawnEmpty) drawnEmpty.push_back(g.Code);
  }
  const std::string emptyRuns = drawnEmpty.empty() ? "" : CodePointRuns(drawnEmpty);
  if (!drawnEmpty.empty()) {
    events.Warning("the face's glyphs of " + emptyRuns +
                   " have shapes the rasteriser drew empty at this size (too many points for "
                   "it); they are blank in the atlas");
  }
  if (options.Report) {
    const TVariationFacts variations = Drawing([&] { return EngineVariationFacts(faces.Request); });
    const bool kerx =
        options.Kerning && Drawing([&] { return EngineFaceHasTable(faces.Request, "kerx"); });
    events.Report(ReportOf(face, options, !options.FontFile.empty(), metrics, set, missing, glyphs,
                           faces.Matches, variations) +
                  TextReportOf(options, glyphs, text) +
                  (drawnEmpty.empty() ? "" : "glyphs drawn empty: " + emptyRuns + "\n") +
                  RenderingReport(rendering, options.Kerning, kernings.size(),
                                  FieldReport(options.Field, FieldRange(options),
                                              options.Fnt == TFntForm::Binary),
                                  kerx));
  }
  if (options.Strict) {
    if (auto failure = StrictFailureOf(face, options, metrics, missing, faces.Matches.size())) {
      throw EBuildFailure{TBuildOutcome::StrictRefused, *failure, TSettingId::Strict};
    }
    if (!drawnEmpty.empty()) {
      throw EBuildFailure{TBuildOutcome::StrictRefused,
                          OptionName(TSettingId::Strict) + ": " + FaceName(face) + "'s glyphs of " +
                              emptyRuns +
                              " were drawn empty at this size; give another size or face, or "
                              "leave them out of the set",
                          TSettingId::Strict};
    }
  }
}

// ---- Packing: what the pages can hold ------------------------------------------

void CheckPacking(const TAtlasSettings& options, const TGlyphSet& glyphs, const TLaidOut& laid) {
  if (AnyColor(glyphs) && options.AlphaPages) {
    throw ESettingsError(
        TSettingId::Format,
        OptionName(TSettingId::Format) +
            " alpha: the atlas holds glyphs with colours of their own, which a page of "
            "coverage alone cannot carry; leave out " +
            OptionName(TSettingId::Format) + " alpha for RGBA pages");
  }
  if (laid.TooLarge) {
    const EBoxTooLarge& e = *laid.TooLarge;
    const TGlyph& g = glyphs.Glyphs[e.Index];
    throw ESettingsError(
        TSettingId::MaxSize,
        "the glyph of " + CharacterName(g.Code) + " is " + IntToStr(g.Width) + " x " +
            IntToStr(g.Height) + " pixels with its padding, larger than a page of " +
            IntToStr(e.PageWidth) + " x " + IntToStr(e.PageHeight) + "; give a larger " +
            OptionName(TSettingId::MaxSize) + " (or " + OptionName(TSettingId::Width) + " and " +
            OptionName(TSettingId::Height) + "), a smaller font, less " +
            OptionName(TSettingId::Padding) + " or smaller effects");
  }
}

// The files of the set and those the build read; when the build writes
// them, with no folder in the way and none replaced without --force.
TBuildResult OutputsOf(const TAtlasSettings& options, const TPackedNames& names,
                       const TFaceMatch& face, const TFaces& faces, bool writes) {
  TBuildResult result;
  result.Outputs = names.Pages;
  result.Outputs.push_back(names.Descriptor);
  if (options.Preview) result.Outputs.push_back(names.Preview);
  result.Inputs.push_back(options.FontFile.empty() ? face.File : options.FontFile);
  // The fallback faces, as fontconfig chose them or as given.
  for (std::size_t f = 1; f < faces.Matches.size(); ++f) {
    result.Inputs.push_back(faces.Matches[f].Face.File);
  }
  result.Inputs.insert(result.Inputs.end(), options.CharsFiles.begin(), options.CharsFiles.end());
  result.Inputs.insert(result.Inputs.end(), options.TextFiles.begin(), options.TextFiles.end());
  result.Inputs.insert(result.Inputs.end(), options.SettingsFiles.begin(),
                       options.SettingsFiles.end());
  for (const std::string& name : writes ? result.Outputs : std::vector<std::string>{}) {
    if (IsFolder(name)) {
      throw ESettingsError(TSettingId::Output, OptionName(TSettingId::Output) + ": " + name +
                                                   " is a folder; give another " +
                                                   OptionName(TSettingId::Output));
    }
    // A set that Glyphloom wrote there is made again; a file of anyone
    // else's is replaced only when asked.
    if (FileExists(name) &&
        !MayReplace(options, name, !options.Force && WrittenByGlyphloom(name))) {
      throw EBuildFailure{TBuildOutcome::OutputExists,
                          name + " exists; give " + OptionName(TSettingId::Force) +
                              " to replace it, or another " + OptionName(TSettingId::Output),
                          TSettingId::Force};
    }
  }
  return result;
}

// ---- Pages: every file made in memory ------------------------------------------

struct TMadeFiles {
  std::vector<std::vector<std::uint8_t>> Pngs;
  std::vector<std::uint8_t> Descriptor, Preview;
  TAtlasContents Contents;
};

// The preview of the text through the descriptor, on the pages as shown.
// An atlas built from texts shows the preview as the layout over it shapes
// it; another by its chars.
std::vector<std::uint8_t> PreviewOf(const TAtlasSettings& options, const TBMFont& fnt,
                                    const std::vector<TPage>& shown, const TFaceRequest& request,
                                    const TGlyphBoxes& boxes, int jobs) {
  std::vector<TPenPosition> laidOut;
  if (ByGlyph(options)) {
    TEngineShaper shaper(request);
    laidOut = LayOutShapedText(shaper, options.Shaping, boxes, fnt.LineHeight, *options.Preview)
                  .Positions;
  } else {
    laidOut = LayOutText(fnt, DecodeUtf8(*options.Preview));  // checked with the options
  }
  const TPreviewSize size = PreviewSize(fnt, laidOut, 4, options.PreviewScale);
  const std::string sized = IntToStr(size.Width) + " x " + IntToStr(size.Height) + " pixels";
  if (size.Width > kMaxPngSide || size.Height > kMaxPngSide) {
    throw ESettingsError(TSettingId::Preview,
                         OptionName(TSettingId::Preview) + ": the text makes an image of " + sized +
                             ", beyond the " + IntToStr(kMaxPngSide) +
                             " pixels a side that the PNG encoder writes; give a shorter text, or "
                             "break it into lines");
  }
  if (size.Width * size.Height > kMaxPreviewPixels) {
    throw ESettingsError(TSettingId::Preview,
                         OptionName(TSettingId::Preview) + ": the text makes an image of " + sized +
                             " (" + GroupedDigits(size.Width * size.Height) + "), beyond the " +
                             GroupedDigits(kMaxPreviewPixels) +
                             " pixels a preview may have; give a shorter text or a font with a "
                             "smaller line height");
  }
  try {
    TBitmap image;
    DrawPreview(image, fnt, shown, laidOut, options.Color, options.Background, 4,
                options.PreviewScale);
    return EncodeOpaquePng(image, jobs);
  } catch (const Exception& e) {
    throw EBuildFailure{TBuildOutcome::CannotDraw,
                        OptionName(TSettingId::Preview) + ": an image of " + sized + ": " +
                            e.Message + "; give a shorter text or a smaller font",
                        TSettingId::Preview};
  }
}

TMadeFiles MakeFiles(const TBuildRequest& run, const TFont& font, const TFaceMatch& face,
                     const TFaces& faces, const TFaceMetrics& metrics, const TGlyphSet& glyphs,
                     const TPageLayout& layout, const TPackedNames& names, TFntForm form,
                     const std::vector<TKerningPair>& kernings, TBuildEvents& events) {
  const TAtlasSettings& options = run.Settings;
  const int jobs = run.Threads;
  TMadeFiles made;
  // The descriptor is made while the pages are drawn and deflated, each page
  // by a thread of its own that draws it and then encodes it, so that no
  // stage waits for all pages of the one before. The threads left over
  // share each page's strips.
  const std::size_t count = names.Pages.size();
  std::vector<TPage> pages(count);
  // What the preview shows where the pages hold other channels: the glyphs
  // with their effects in colour.
  std::vector<TPage> shown(options.Channels ? count : 0);
  const bool outlineLayer = options.Effects.Outline > 0 && !options.Field;
  made.Pngs.resize(count);
  TBMFont fnt;
  TGlyphBoxes boxes;
  const int pageJobs = ThreadsEach(jobs, count);
  // The pages done so far, told by this thread alone (as the events ask).
  std::atomic<std::size_t> pagesDone{0};
  const std::thread::id caller = std::this_thread::get_id();
  InParallel(count + 1, jobs, [&] {
    const bool reports = std::this_thread::get_id() == caller;
    return [&, reports](std::size_t item) {
      if (item == 0) {
        fnt = DescriptorOf(options, face, font, metrics, glyphs, layout, names, kernings, boxes);
        if (!fnt.Glyphs.empty()) {
          for (const TMatchedFont& f : faces.Matches)
            fnt.GlyphFaces.push_back(BaseName(f.Face.File));
        }
        made.Descriptor = EncodeDescriptor(form, fnt);
        return;
      }
      const std::size_t i = item - 1;
      // A field's page is 0 where no glyph is: far outside every outline.
      const TColor ink = options.Field ? clBlack : font.Color;
      TPage page;
      if (options.PackChannels) {
        // The page's four planes, one a channel.
        std::vector<TPage> planes;
        for (int plane = 4 * static_cast<int>(i);
             plane < std::min(layout.Pages, 4 * static_cast<int>(i) + 4); ++plane) {
          planes.push_back(DrawPage(layout, glyphs.Glyphs, plane, ink));
        }
        page = std::move(PackPlanes(planes, outlineLayer).front());
      } else {
        page = DrawPage(layout, glyphs.Glyphs, static_cast<int>(i), ink);
      }
      FinishPage(options, page, font.Color, pageJobs, options.Channels ? &shown[i] : nullptr);
      // A page of the font colour at varying alpha is a palette image: the
      // same pixels in a quarter of the bytes to deflate. A page with
      // colour glyphs, effects or channels of its own (or a field of three
      // or four channels) is true colour; a single field is in RGB, opaque,
      // whatever the ink.
      const TPageImage image = PageImage(options, page, font.Color);
      std::vector<std::uint8_t>& png = made.Pngs[i];
      switch (image.Form) {
        case TPageImage::TForm::Rgba:
          png = EncodeRgbaPng(image.Pixels, image.Width, image.Height, pageJobs);
          break;
        case TPageImage::TForm::Field:
          png = EncodeFieldPng(image.Pixels, image.Width, image.Height, pageJobs);
          break;
        case TPageImage::TForm::Grey:
        case TPageImage::TForm::Coverage:
          png = options.AlphaPages || options.TrueColorPages
                    ? EncodePlanePng(image.Pixels, image.Width, image.Height, image.Color,
                                     options.AlphaPages, pageJobs)
                    : EncodeIndexedPlanePng(image.Pixels, image.Width, image.Height, image.Color,
                                            pageJobs);
          break;
        case TPageImage::TForm::Opaque:  // the grid's bitmap, never a packed page
          break;
      }
      pages[i] = std::move(page);
      const std::size_t done = ++pagesDone;
      if (reports) events.Progress(done, count);
    };
  });
  events.Progress(count, count);
  std::vector<TPageImage> images;
  for (const TPage& page : pages) images.push_back(PageImage(options, page, font.Color));
  events.Pages(images);
  if (!options.Channels) shown = std::move(pages);
  if (options.Preview) {
    made.Preview =
        Drawing([&] { return PreviewOf(options, fnt, shown, faces.Request, boxes, jobs); });
  }
  made.Contents = ContentsOf(std::move(fnt), faces.Matches, glyphs);
  made.Contents.Request = faces.Request;
  made.Contents.Shaping = options.Shaping;
  made.Contents.GlyphBoxes = std::move(boxes);
  return made;
}

// ---- Writing: one set ----------------------------------------------------------

// Every file complete beside its name before the first takes it, the pages
// first and the descriptor last, so that a descriptor on disk names only
// pages that are complete and a failure leaves the old set.
void WriteSet(const TAtlasSettings& options, const TPackedNames& names, const TMadeFiles& made,
              const std::optional<std::vector<std::uint8_t>>& depfile) {
  std::vector<TSetFile> files;
  for (std::size_t i = 0; i < made.Pngs.size(); ++i)
    files.push_back({names.Pages[i], made.Pngs[i]});
  if (options.Preview) files.push_back({names.Preview, made.Preview});
  // The depfile is part of the set: it names this set's files, and is in
  // place only when they are.
  if (depfile) files.push_back({options.Depfile, *depfile});
  files.push_back({names.Descriptor, made.Descriptor});
  std::vector<std::string> paths;
  for (const TSetFile& file : files) paths.push_back(file.Path);
  if (auto failure = MakeOutputFolders(options, paths)) {
    throw EBuildFailure{TBuildOutcome::CannotWrite, *failure, TSettingId::Output};
  }
  try {
    WriteAtlasSet(files);
  } catch (const ESetWriteError& e) {
    throw EBuildFailure{TBuildOutcome::CannotWrite, SetWriteFailure(e), TSettingId::Output};
  }
}

}  // namespace

TBuildResult BuildPackedAtlas(const TBuildRequest& given, TBuildEvents& events) {
  const TAtlasSettings& options = given.Settings;
  events.Stage(TBuildStage::Font);
  const TFont font = PackedFontOf(options, given.Dpi);
  const TFaceMatch face = MainFace(given, font);
  WarnOfStandIn(options, face, events);
  const TCharacterSet set = CharacterSetOf(options, face);
  TBuildRequest run = given;
  if (options.Jobs <= 0) {
    run.Threads = std::min(run.Threads, ThreadsForSet(options, set.Characters().size()));
  }
  const TFaces faces = OpenFaces(run, font, set);
  const std::string base = BaseNameOf(options, face.Family, -font.Height);
  const TFaceMetrics metrics = faces.Source->Metrics();

  TKerning kerning(options, faces.Request, set, run.Threads, events);
  const TGlyphOptions glyphOptions = GlyphOptionsOf(run, kerning, events);
  if (run.Threads <= 1) kerning.Pairs();
  events.Stage(TBuildStage::Glyphs);
  const TGlyphCodes codes = GlyphCodesOf(options, faces.Request, set);
  const TGlyphSet glyphs = DrawGlyphs(*faces.Source, codes.Codes, glyphOptions, kerning);
  // The pages are laid out while the kerning may still be shaped.
  events.Stage(TBuildStage::Packing);
  const TLaidOut laid = LayOut(options, glyphs, run.Threads);
  std::vector<TKerningPair>& kernings = kerning.Pairs();
  CheckPackedChannels(options, glyphs);
  // Only characters drawn from the face's own glyphs are kerned.
  std::erase_if(kernings, [&](const TKerningPair& k) {
    return !HasOwnGlyph(glyphs, k.First) || !HasOwnGlyph(glyphs, k.Second);
  });
  ReportAndCheck(run, face, faces, metrics, set, glyphs, kernings, codes.Text, events);

  CheckPacking(options, glyphs, laid);
  const TFntForm form = options.Fnt == TFntForm::None ? TFntForm::Text : options.Fnt;
  const int pageCount =
      options.PackChannels ? PageOfPlane(laid.Layout.Pages - 1) + 1 : laid.Layout.Pages;
  const TPackedNames names = PackedFileNames(base, pageCount, IsJsonForm(form));
  const bool writes = events.WritesFiles();
  TBuildResult result = OutputsOf(options, names, face, faces, writes);
  const std::optional<std::vector<std::uint8_t>> depfile = DepfileOf(options, result);

  // Every file is made in memory before the first is written, so that one
  // that cannot be made leaves no file behind.
  events.Stage(TBuildStage::Pages);
  TMadeFiles made = Drawing([&] {
    try {
      return MakeFiles(run, font, face, faces, metrics, glyphs, laid.Layout, names, form, kernings,
                       events);
    } catch (const EFieldError& e) {
      throw FntUsageError(form, e);
    }
  });
  result.Contents = std::move(made.Contents);

  events.Stage(TBuildStage::Writing);
  if (writes) WriteSet(options, names, made, depfile);
  return result;
}
