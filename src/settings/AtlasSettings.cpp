/*
 * Refuses combinations of atlas settings that contradict each other or exceed a limit, and reduces
 * a set of settings to a 64-bit digest. CheckSettings runs the rules shared by both layouts, turns
 * the size texts into numbers, then splits: a packed atlas goes through CheckFieldSettings,
 * CheckEffects and the page side limits, a grid through the limits of its BMP and PNG files. The
 * rules lean on WasGiven, since a value equal to its default doesn't show whether somebody asked
 * for it. SettingsHash mixes in the page sizes and the charset flag, so a digest taken before
 * CheckSettings has filled the page sizes can differ from one taken after.
 */
#include "settings/AtlasSettings.h"

#include <bit>
#include <tuple>

#include "export/PngFile.h"
#include "platform/Hash.h"
#include "platform/RunTime.h"

namespace {

// The atlas size texts go through the window's own conversion, so a text the
// window refuses is refused here with the window's message.
int SizeText(TSettingId setting, const std::string& text, const char* what) {
  // Only a failed conversion is turned into a settings error; a number that is merely too small or
  // too large passes here and is left to the caller's range checks.
  try {
    return StrToInt(text);
  } catch (const EConvertError& e) {
    ESettingsError error(setting, OptionName(setting) + ": " + e.Message + "; give the atlas " +
                                      what + " in pixels, such as 512");
    // The offending text travels in Value as well as in the message, because this conversion
    // happens here and not while the option itself is read.
    error.Value = text;
    throw error;
  }
}

// Checks the distance field options among themselves. The two rules before the early return apply
// with or without a field; those after it may dereference settings.Field.
void CheckFieldSettings(const TAtlasSettings& settings) {
  const auto was = [&](TSettingId id) { return settings.WasGiven(id); };
  if (was(TSettingId::PreviewScale) && !settings.Preview) {
    throw ESettingsError(
        TSettingId::PreviewScale,
        "--preview-scale sets the scale the preview is drawn at; give --preview too, or leave "
        "it out");
  }
  // This has to ask what was given: --sdf stands for a field and a range together, so the
  // resulting Field and Range values can't tell whether the user also gave --field or --range.
  if (was(TSettingId::Sdf) && (was(TSettingId::Field) || was(TSettingId::Range))) {
    throw ESettingsError(
        TSettingId::Sdf,
        "--sdf SPREAD is --field sdf --range 2xSPREAD; keep --sdf or --field and --range");
  }
  // Without a field the only mistake left is a range that would have no effect, so the function
  // ends here. Moving a later rule above this point would make it read an empty optional.
  if (!settings.Field) {
    if (was(TSettingId::Range)) {
      throw ESettingsError(TSettingId::Range,
                           "--range is the range of a distance field; give --field too, or "
                           "leave it out");
    }
    return;
  }
  // The pages of a field hold the field itself in their channels; the
  // engine's shader gives the text its colour.
  if (was(TSettingId::Color) && !settings.Preview) {
    throw ESettingsError(
        TSettingId::Color,
        "--color: a distance field's pages hold the field in their channels whatever the "
        "colour; leave --color out, or give --preview to draw the preview in it");
  }
  // An alpha page stores one value per pixel, so only field types for which FieldChannels gives 1
  // fit in it.
  if (settings.AlphaPages && FieldChannels(*settings.Field) > 1) {
    throw ESettingsError(TSettingId::Format, "--format alpha holds one channel and --field " +
                                                 std::string(FieldTypeName(*settings.Field)) + " " +
                                                 IntToStr(FieldChannels(*settings.Field)) +
                                                 "; give --format rgba, or --field sdf or psdf");
  }
}

// The rules between the effects, the channels and the other options of --pack.
void CheckEffects(const TAtlasSettings& o) {
  // CheckEffects throws at the first broken rule, so the order of the blocks decides which message
  // a user sees when several rules are broken at once.
  const auto was = [&](TSettingId id) { return o.WasGiven(id); };
  const TEffects& e = o.Effects;
  // An outline of 0 means no outline, so a colour for it would change nothing. The shadow is an
  // optional instead, and its presence is what counts below.
  if (was(TSettingId::OutlineColor) && e.Outline == 0) {
    throw ESettingsError(
        TSettingId::OutlineColor,
        "--outline-color colours the outline; give --outline N too, or leave it out");
  }
  if (was(TSettingId::ShadowColor) && !e.Shadow) {
    throw ESettingsError(
        TSettingId::ShadowColor,
        "--shadow-color colours the shadow; give --shadow DX,DY too, or leave it out");
  }
  if (o.AlphaPages && (e.Any() || o.Channels || o.PackChannels)) {
    // Several options may clash with --format alpha at once, but the error names one:
    // --pack-channels first, then --channels, then --outline, with --shadow as what remains. Given
    // both --channels and --outline, for example, the message is about --channels.
    const TSettingId option = o.PackChannels ? TSettingId::PackChannels
                              : o.Channels   ? TSettingId::Channels
                              : e.Outline    ? TSettingId::Outline
                                             : TSettingId::Shadow;
    throw ESettingsError(
        option, OptionName(option) +
                    " needs the four channels of RGBA pages, and --format alpha writes one; "
                    "leave out --format alpha, or the effect");
  }
  if (o.Field) {
    const std::string field = "--field " + std::string(FieldTypeName(*o.Field));
    if (e.Shadow) {
      throw ESettingsError(TSettingId::Shadow,
                           "--shadow draws coverage, and " + field +
                               " writes distance fields; leave out one of them");
    }
    if (o.Channels || o.PackChannels) {
      const TSettingId option = o.Channels ? TSettingId::Channels : TSettingId::PackChannels;
      throw ESettingsError(option,
                           OptionName(option) + ": " + field +
                               " fills the pages' channels with the field itself; leave out one of "
                               "them");
    }
    // The outline is the field's own: its range grows by the outline on
    // either side.
    if (o.Range + 2 * e.Outline > kMaxRange) {
      // With the default range of 4, an outline of 30 makes 4 + 60 = 64, exactly kMaxRange, and
      // passes; an outline of 31 makes 66 and is refused.
      throw ESettingsError(TSettingId::Outline,
                           "--outline " + IntToStr(e.Outline) + " widens the field's range " +
                               IntToStr(o.Range) + " to " + IntToStr(o.Range + 2 * e.Outline) +
                               " pixels, beyond the " + IntToStr(kMaxRange) +
                               " a field may span; give a smaller --range or --outline");
    }
  }
  // With a distance field neither of these two options gets this far, so the channel rules from
  // here on concern coverage pages only.
  if (o.PackChannels && o.Channels) {
    throw ESettingsError(
        TSettingId::PackChannels,
        "--pack-channels puts a glyph in each channel, which --channels would fill otherwise; "
        "keep one of them");
  }
  if (o.PackChannels && e.Shadow) {
    throw ESettingsError(
        TSettingId::PackChannels,
        "--pack-channels holds one glyph a channel, with no room for a shadow; leave out "
        "--shadow or --pack-channels");
  }
  // Each channel's content must have something to draw: a layout that asks for an outline or a
  // shadow is refused unless that effect is switched on.
  if (o.Channels) {
    for (TChannelContent c :
         {o.Channels->Alpha, o.Channels->Red, o.Channels->Green, o.Channels->Blue}) {
      // GlyphAndOutline counts too, since it needs an outline width as much as a channel holding
      // the outline alone.
      const bool outline = c == TChannelContent::Outline || c == TChannelContent::GlyphAndOutline;
      if (outline && e.Outline == 0) {
        throw ESettingsError(TSettingId::Channels,
                             "--channels: a channel holds the outline; give --outline N too");
      }
      if (c == TChannelContent::Shadow && !e.Shadow) {
        throw ESettingsError(TSettingId::Channels,
                             "--channels: a channel holds the shadow; give --shadow DX,DY too");
      }
    }
  }
}

}  // namespace

// Changes its argument as it goes, so when it throws, fields filled by earlier steps, such as
// Width, may already hold new values. The conflicts between options come before the size texts are
// converted, so a conflict is reported ahead of a malformed width.
void CheckSettings(TAtlasSettings& settings) {
  const auto was = [&](TSettingId id) { return settings.WasGiven(id); };
  if (was(TSettingId::Size) && settings.Pixels) {
    throw ESettingsError(TSettingId::Size,
                         "--size and --pixels both give the font size; keep one of them");
  }
  if (!settings.FontFile.empty() && was(TSettingId::Font)) {
    throw ESettingsError(TSettingId::Font,
                         "--font and --font-file both name the font; keep one of them");
  }
  // A setting that would change nothing is a mistake of whoever gave it.
  if (was(TSettingId::FaceIndex) && settings.FontFile.empty()) {
    throw ESettingsError(TSettingId::FaceIndex,
                         "--face-index chooses a face of a --font-file; give --font-file too, or "
                         "leave it out");
  }
  if (was(TSettingId::Dpi) && settings.Pixels) {
    throw ESettingsError(TSettingId::Dpi,
                         "--dpi converts --size, not --pixels; leave out one of them");
  }
  // Only the grid is held to this rule; a packed atlas may be given --kerning without --fnt.
  if (was(TSettingId::Kerning) && settings.Layout == TAtlasLayout::Grid &&
      settings.Fnt == TFntForm::None) {
    throw ESettingsError(
        TSettingId::Kerning,
        "--kerning writes kerning pairs into a descriptor; give --fnt too, or leave it out");
  }
  if (was(TSettingId::PngType) && settings.AlphaPages) {
    throw ESettingsError(
        TSettingId::PngType,
        "--png-type chooses how RGBA pages are written; --format alpha pages are grey, so "
        "leave out one of them");
  }
  if (was(TSettingId::FntIds) && settings.Fnt == TFntForm::None) {
    throw ESettingsError(TSettingId::FntIds,
                         "--fnt-ids sets the ids of a descriptor; give --fnt too, or leave it out");
  }
  if (!settings.Pixels) {
    // The em height that --size gives at --dpi, rounded as the font rounds it,
    // stays within what --pixels accepts: far beyond, one glyph alone would
    // take gigabytes.
    const long long em = (2LL * settings.Points * settings.Dpi + 72) / 144;
    // The sum above is points * dpi / 72 rounded to the nearest whole pixel, halves upward: 11
    // points at 96 dpi is 14.67, computed as (2112 + 72) / 144 = 15. It is done in long long so
    // that large inputs don't overflow an int before this range check sees them.
    if (em < 1 || em > kMaxPixels) {
      throw ESettingsError(TSettingId::Size,
                           "--size " + IntToStr(settings.Points) + " at --dpi " +
                               IntToStr(settings.Dpi) + " is an em height of " + IntToStr(em) +
                               " pixels; give a --size or --dpi that makes 1 to " +
                               IntToStr(kMaxPixels) + ", or --pixels");
    }
  }
  // Both texts are converted for either layout, even when neither option was given, so the texts
  // must be valid numbers in a packed atlas too. The page side loop below copies these values and
  // has to come after.
  settings.Width = SizeText(TSettingId::Width, settings.WidthText, "width");
  settings.Height = SizeText(TSettingId::Height, settings.HeightText, "height");
  if (settings.Layout == TAtlasLayout::Packed) {
    // Assigned rather than only switched on, so checking the same settings again after --charset
    // is dropped from Given clears the flag.
    settings.CharsetGiven = was(TSettingId::Charset);
    CheckFieldSettings(settings);
    CheckEffects(settings);
    if (settings.PowerOfTwo && (was(TSettingId::Width) || was(TSettingId::Height))) {
      throw ESettingsError(
          TSettingId::Pot,
          "--pot chooses the page size, which --width and --height fix; keep one or the other");
    }
    // Each tuple carries pointers to the text and to the page field, so that writing through page
    // changes settings itself, while value is a copy of the number converted above.
    for (auto [side, text, value, page] :
         {std::tuple(TSettingId::Width, &settings.WidthText, settings.Width, &settings.PageWidth),
          std::tuple(TSettingId::Height, &settings.HeightText, settings.Height,
                     &settings.PageHeight)}) {
      // A side that was not given keeps its page field, by default 0 for the smallest that fits.
      // With --width 1024 alone, PageWidth becomes 1024 and PageHeight stays 0, and the grid's
      // default Width and Height never leak into a packed page.
      if (!was(side)) continue;
      if (value < 1 || value > kMaxPageSide) {
        ESettingsError error(side,
                             OptionName(side) + " " + *text +
                                 ": a page side is 1 to 65535 pixels; give one in that range, or "
                                 "leave it out for the smallest page that holds the set");
        error.Value = *text;
        throw error;
      }
      *page = value;
    }
    // The packed layout is finished here; the limits below on the size of one whole image are for
    // the grid.
    return;
  }
  // Sizes the files cannot hold are refused before anything is drawn, so no
  // file is begun that could never be finished.
  if (settings.Width > 0 && settings.Height > 0) {
    // Both sides are known to be positive here, so the conversion to unsigned can't wrap, and two
    // int sides times 4 bytes a pixel still fit in 64 bits.
    const auto pixelBytes = static_cast<std::uint64_t>(settings.Width) *
                            static_cast<std::uint64_t>(settings.Height) * 4;
    // The 54 bytes are the BMP headers in front of the pixels. An atlas of 32768 x 32768 needs
    // 4294967296 bytes for its pixels alone and is refused.
    if (pixelBytes > UINT32_MAX - 54) {
      throw ESettingsError(TSettingId::Width,
                           "--width " + settings.WidthText + " and --height " +
                               settings.HeightText +
                               " make an image file of more than 4294967295 bytes, the most a BMP "
                               "file can give its size as; give a smaller --width or --height");
    }
    if (settings.Png && (settings.Width > kMaxPngSide || settings.Height > kMaxPngSide)) {
      throw ESettingsError(TSettingId::Png,
                           "--png: an atlas of " + IntToStr(settings.Width) + " x " +
                               IntToStr(settings.Height) + " pixels is beyond the " +
                               IntToStr(kMaxPngSide) +
                               " pixels a side that the PNG encoder writes; give a smaller --width "
                               "and --height, or leave out --png");
    }
  }
}

namespace {

// FNV-1a over named fields, each written as its name, its length and
// its bytes in a fixed little-endian order: no field's bytes can run into the
// next one's, and the digest does not depend on the machine's layout.
class THash {
 public:
  // Bytes("text", "ab") mixes the name, a zero byte, the length 2 as eight bytes, then "ab".
  // Without the length, a value could not be told from the start of the field after it.
  void Bytes(std::string_view name, std::string_view bytes) {
    Mix(name);
    // The length 1 is spelled out because a string_view made from the literal alone would stop at
    // the zero byte and be empty.
    Mix(std::string_view("\0", 1));
    Number(bytes.size());
    Mix(bytes);
  }
  // Needs no length, unlike Bytes, because a number takes eight bytes whatever its value.
  void Number(std::string_view name, std::uint64_t value) {
    Mix(name);
    Mix(std::string_view("\0", 1));
    Number(value);
  }
  std::uint64_t Value() const { return value_; }

 private:
  void Number(std::uint64_t value) {
    // Lowest byte first by shifting, not by copying memory: 258 is mixed as 2, 1 and six zeros on
    // any processor.
    for (int i = 0; i < 8; ++i) {
      const char byte = static_cast<char>(value >> (8 * i) & 0xFF);
      Mix(std::string_view(&byte, 1));
    }
  }
  // The running digest is the starting value for the next piece, so the result depends on the
  // order of the calls as well as on their contents.
  void Mix(std::string_view bytes) { value_ = Fnv1a(bytes, value_); }
  std::uint64_t value_ = kFnvStart;
};

}  // namespace

// The order of the lines and the names in quotes are part of the digest: renaming a field or
// moving a line changes the digest of settings that use the fields concerned, even though the
// atlas would be the same.
std::uint64_t SettingsHash(const TAtlasSettings& s) {
  // A field is mixed in only when it differs from its default: a setting
  // added later leaves the digest of settings that do not use it as it was.
  static const TAtlasSettings d;
  THash h;
  h.Bytes("settings", "1");  // raised when the meaning of a field changes
  // The comparison comes before the cast, so enums, flags and integers are each compared in their
  // own type and only then widened to 64 bits.
  const auto number = [&](const char* name, auto value, auto byDefault) {
    if (value != byDefault) h.Number(name, static_cast<std::uint64_t>(value));
  };
  const auto text = [&](const char* name, const std::string& value, const std::string& byDefault) {
    if (value != byDefault) h.Bytes(name, value);
  };
  number("layout", s.Layout, d.Layout);
  text("font", s.FontName, d.FontName);
  text("font-file", s.FontFile, d.FontFile);
  number("face-index", s.FaceIndex, d.FaceIndex);
  number("size", s.Points, d.Points);
  // No pixel height reads as 0, the same as the default, and so adds nothing to the digest.
  number("pixels", s.Pixels.value_or(0), d.Pixels.value_or(0));
  number("dpi", s.Dpi, d.Dpi);
  number("style", s.Style, d.Style);
  number("charset", s.Charset, d.Charset);
  number("color", s.Color, d.Color);
  number("background", s.Background, d.Background);
  // The texts, not only their values: the proposed file name is made of them.
  text("width", s.WidthText, d.WidthText);
  text("height", s.HeightText, d.HeightText);
  number("frames", s.Frames, d.Frames);
  text("output", s.Output, d.Output);
  number("png", s.Png, d.Png);
  number("fnt", s.Fnt, d.Fnt);
  number("fnt-ids", s.FntIds, d.FntIds);
  if (!s.Characters.Empty()) {
    // The count goes in ahead of the characters, marking how many of the entries that follow
    // belong to the set.
    h.Number("chars", s.Characters.Size());
    for (char32_t c : s.Characters.Characters()) h.Number("char", c);
  }
  number("chars-given", s.CharactersGiven, d.CharactersGiven);
  // The strings shaped, not where they came from: the same strings give the
  // same atlas from any file.
  for (const TAtlasSettings::TText& t : s.Texts) h.Bytes("text", t.Text);
  if (!s.Shaping.Language.empty()) h.Bytes("language", s.Shaping.Language);
  for (const std::string& f : s.Shaping.Features) h.Bytes("feature", f);
  if (s.AllGlyphs) h.Number("all-glyphs", 1);
  // Ranges are mixed in the order they are held, without merging or sorting: 1 to 5 followed by 6
  // to 9 gives a different digest from 1 to 9.
  for (const auto& [first, last] : s.GlyphRanges) {
    h.Number("glyph-first", first);
    h.Number("glyph-last", last);
  }
  // Asking for the default charset leaves the charset line above silent, yet being given can add
  // characters to a packed set, so that fact is counted by itself. WasGiven covers settings where
  // CheckSettings has not filled the flag, as with the grid.
  number("charset-given", s.CharsetGiven || s.WasGiven(TSettingId::Charset), false);
  number("page-width", s.PageWidth, d.PageWidth);
  number("page-height", s.PageHeight, d.PageHeight);
  number("max-width", s.MaxPageWidth, d.MaxPageWidth);
  number("max-height", s.MaxPageHeight, d.MaxPageHeight);
  number("pot", s.PowerOfTwo, d.PowerOfTwo);
  number("padding-up", s.Padding.Up, d.Padding.Up);
  number("padding-right", s.Padding.Right, d.Padding.Right);
  number("padding-down", s.Padding.Down, d.Padding.Down);
  number("padding-left", s.Padding.Left, d.Padding.Left);
  number("spacing-h", s.Spacing.H, d.Spacing.H);
  number("spacing-v", s.Spacing.V, d.Spacing.V);
  number("format", s.AlphaPages, d.AlphaPages);
  number("png-type", s.TrueColorPages, d.TrueColorPages);
  number("keep-missing", s.KeepMissing, d.KeepMissing);
  // Presence decides here, not a comparison: a preview that is set counts even if its name is
  // empty.
  if (s.Preview) h.Bytes("preview", *s.Preview);
  if (s.Field) h.Number("field", 1 + static_cast<std::uint64_t>(*s.Field));
  number("range", s.Range, d.Range);
  // The bits of the double are mixed, since a plain conversion to an integer would drop the
  // fraction and give scales 1 and 1.5 the same digest.
  number("preview-scale", std::bit_cast<std::uint64_t>(s.PreviewScale),
         std::bit_cast<std::uint64_t>(d.PreviewScale));
  number("outline", s.Effects.Outline, d.Effects.Outline);
  number("outline-color", s.Effects.OutlineColor, d.Effects.OutlineColor);
  if (s.Effects.Shadow) {
    // Going through a signed 64-bit value extends the sign, so an offset of -2 is mixed as 2 less
    // than 2^64 whatever the width of the field.
    h.Number("shadow-dx",
             static_cast<std::uint64_t>(static_cast<std::int64_t>(s.Effects.Shadow->Dx)));
    h.Number("shadow-dy",
             static_cast<std::uint64_t>(static_cast<std::int64_t>(s.Effects.Shadow->Dy)));
    h.Number("shadow-blur", static_cast<std::uint64_t>(s.Effects.Shadow->Blur));
  }
  number("shadow-color", s.Effects.ShadowColor, d.Effects.ShadowColor);
  number("shadow-alpha", s.Effects.ShadowAlpha, d.Effects.ShadowAlpha);
  if (s.Channels) h.Bytes("channels", ChannelLayoutText(*s.Channels));
  number("pack-channels", s.PackChannels, d.PackChannels);
  number("kerning", s.Kerning, d.Kerning);
  // Fallbacks are tried in order, so their order counts. Each one adds all three entries, even an
  // empty file or index 0, which keeps the entries of neighbouring fallbacks aligned.
  for (const TFallbackChoice& f : s.Fallbacks) {
    h.Bytes("fallback", f.Automatic ? "auto" : f.Name);
    h.Bytes("fallback-file", f.File);
    h.Number("fallback-index", static_cast<std::uint64_t>(f.Index));
  }
  text("instance", s.Instance, d.Instance);
  // Tags and values are mixed in pairs, in the order given, so wght=700,wdth=90 and
  // wdth=90,wght=700 have different digests.
  for (const TAxisValue& a : s.Axes) {
    h.Bytes("axis", a.Tag);
    h.Number("axis-value", std::bit_cast<std::uint64_t>(a.Value));
  }
  number("hinting", s.Rendering.Hinting, d.Rendering.Hinting);
  number("mono", s.Rendering.Mono, d.Rendering.Mono);
  number("gamma", std::bit_cast<std::uint64_t>(s.Rendering.Gamma),
         std::bit_cast<std::uint64_t>(d.Rendering.Gamma));
  return h.Value();
}
