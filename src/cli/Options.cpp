/*
 * Turns the words of the command line into a TCliOptions, or throws EUsageError with a message
 * that names what to change. ParseOptions walks the words once and stores each value through small
 * converters that check its form and range. Checks that involve more than one option wait until
 * the last word is read, so the order of the options does not matter to them. One table of
 * character sets serves the lookups in both directions and the list handed out to callers. No font
 * or file is touched here, so a refused command line leaves nothing behind.
 */
#include "cli/Options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>

#include "platform/CodePage.h"
#include "platform/RunTime.h"

namespace {

// The largest em height in pixels, by --pixels or by --size at --dpi.
constexpr int kMaxPixels = 2000;
// libpng's own limit on either side of an image it writes.
constexpr int kMaxPngSide = 1000000;

// The order of the rows matters: where two sets share a code page, CharsetFromText gives the
// earlier one. The count in the type has to grow with the rows.
constexpr std::array<TCharsetName, 14> kCharsets{{
    {"ANSI", ANSI_CHARSET},
    {"DEFAULT", DEFAULT_CHARSET},
    {"SYMBOL", SYMBOL_CHARSET},
    {"MAC", MAC_CHARSET},
    {"EASTEUROPE", EASTEUROPE_CHARSET},
    {"RUSSIAN", RUSSIAN_CHARSET},
    {"GREEK", GREEK_CHARSET},
    {"TURKISH", TURKISH_CHARSET},
    {"HEBREW", HEBREW_CHARSET},
    {"ARABIC", ARABIC_CHARSET},
    {"BALTIC", BALTIC_CHARSET},
    {"VIETNAMESE", VIETNAMESE_CHARSET},
    {"THAI", THAI_CHARSET},
    {"OEM", OEM_CHARSET},
}};

// Folds only the letters a to z, whatever the locale: 'a' is 97 and 'A' is 65, hence the 32. Any
// other byte has to match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// Decimal digits only, nothing else: a value in [low, high] or nothing.
std::optional<int> DecimalIn(std::string_view text, int low, int high) {
  if (text.empty()) return std::nullopt;
  // std::from_chars would accept a leading minus, so the digits are checked first; "-5", "+5" and
  // " 5" all give nothing. Leading zeros are fine: "007" is 7.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // More digits than a long long holds come back as an error code, not as a wrapped number. The
  // range test comes before the cast, so the narrowing to int loses nothing.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

int Count(const std::string& option, std::string_view text, int low, int high, const char* what) {
  // This tests whether there is a value, not whether it is nonzero, so a 0 passes where `low`
  // allows it, as for --face-index 0.
  if (auto value = DecimalIn(text, low, high)) return *value;
  throw EUsageError(option + ": '" + std::string(text) + "' is not " + what +
                    "; give a whole number from " + IntToStr(low) + " to " + IntToStr(high));
}

// The atlas size texts go through the window's own conversion, so a text the
// window refuses is refused here with the window's message.
int SizeText(const std::string& option, const std::string& text, const char* what) {
  // The conversion error becomes an EUsageError, so callers of ParseOptions meet one kind of
  // exception for a bad size text. No range is checked here; ParseOptions compares the numbers
  // with the file limits afterwards.
  try {
    return StrToInt(text);
  } catch (const EConvertError& e) {
    throw EUsageError(option + ": " + e.Message + "; give the atlas " + what +
                      " in pixels, such as 512");
  }
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const TCharsetName> CharsetNames() {
  return kCharsets;
}

// A set without a row gives an empty string, never a null pointer, so the result can be printed or
// joined without a test.
const char* CharsetName(TFontCharset charset) {
  for (const TCharsetName& entry : kCharsets) {
    if (entry.Charset == charset) return entry.Name;
  }
  return "";
}

// Tries the text as a name, then as a number, then as a code page. The suffix is cut from `name`
// alone and the later forms read the whole `text`, so "russian_charset" is found but "204_CHARSET"
// is not. A bare "_CHARSET" keeps its letters, because the name must be longer than the suffix.
std::optional<TFontCharset> CharsetFromText(std::string_view text) {
  std::string_view name = text;
  constexpr std::string_view kSuffix = "_CHARSET";
  if (name.size() > kSuffix.size() &&
      SameLetters(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    name.remove_suffix(kSuffix.size());
  }
  for (const TCharsetName& entry : kCharsets) {
    if (SameLetters(name, entry.Name)) return entry.Charset;
  }
  // A number counts only if a row has it; one that no row has ends the search, since text made of
  // digits cannot begin with "cp" either.
  if (auto number = DecimalIn(text, 0, 255)) {
    for (const TCharsetName& entry : kCharsets) {
      if (entry.Charset == *number) return entry.Charset;
    }
    return std::nullopt;
  }
  if (text.size() > 2 && SameLetters(text.substr(0, 2), "cp")) {
    // "cp1251" loses its first two letters and becomes 1251, which is compared with the code page
    // of each row in turn. The prefix may be in either case.
    if (auto page = DecimalIn(text.substr(2), 1, 65535)) {
      for (const TCharsetName& entry : kCharsets) {
        // DEFAULT and SYMBOL stand for no fixed code page of their own.
        if (entry.Charset == DEFAULT_CHARSET || entry.Charset == SYMBOL_CHARSET) continue;
        if (CodePageOfCharset(entry.Charset) == *page) return entry.Charset;
      }
    }
  }
  return std::nullopt;
}

std::optional<TColor> ColorFromText(std::string_view text) {
  // One '#' at most is dropped: "#FFCC00" passes, while "##FFCC0" still has six characters but
  // fails at the second '#'.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit moves the earlier ones up by four bits. Six digits fill 24 bits, so the 32-bit
    // value cannot overflow.
    rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
  }
  // The digits put red in the highest byte, whereas a TColor has blue there, so the bytes must
  // change places: FFCC00 becomes 0x0000CCFF.
  return PixelToColor(rgb);
}

TCliOptions ParseOptions(const std::vector<std::string>& args) {
  TCliOptions options;
  // These record that an option was typed, which its value cannot show: "--size 14" stores the
  // same number as the default. Pixels needs no such mark, being empty until it is given.
  bool sizeGiven = false, fontGiven = false, faceIndexGiven = false, dpiGiven = false,
       idsGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inlineValue;
    if (option.starts_with("--")) {
      // The split is at the first '=', so the value may hold more of them: "--output=a=b.bmp"
      // gives "a=b.bmp". "--output=" gives an empty value, which is not the same as none. The
      // value has to be copied before the resize cuts it off.
      if (const auto eq = option.find('='); eq != std::string::npos) {
        inlineValue = option.substr(eq + 1);
        option.resize(eq);
      }
    } else if (option == "-o") {
      option = "--output";
    } else if (option == "-h") {
      option = "--help";
    } else {
      throw EUsageError("unexpected argument '" + option +
                        "'; give the output file with --output (see --help)");
    }

    // Call this once per option at most: without an inline value it moves `i` on, and a second
    // call would swallow another word. The next word is taken whatever it looks like, so a value
    // may begin with a dash.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) {
        throw EUsageError(option + " needs a value (see --help)");
      }
      return args[++i];
    };
    // A switch only ever turns its setting on, so giving it twice does no harm.
    auto flag = [&](bool& target) {
      if (inlineValue) throw EUsageError(option + " takes no value");
      target = true;
    };
    // Styles are bits joined with OR, so --bold and --italic add up in any order.
    auto style = [&](TFontStyles bit) {
      if (inlineValue) throw EUsageError(option + " takes no value");
      options.Style |= bit;
    };

    if (option == "--help") {
      // Reading goes on after an information option, so a later unknown option is still an error.
      // Of several such options the last one decides.
      options.Action = TCliAction::Help;
    } else if (option == "--version") {
      options.Action = TCliAction::Version;
    } else if (option == "--list-fonts") {
      options.Action = TCliAction::ListFonts;
    } else if (option == "--list-charsets") {
      options.Action = TCliAction::ListCharsets;
    } else if (option == "--font") {
      options.FontName = value();
      fontGiven = true;
      if (options.FontName.empty())
        throw EUsageError("--font needs a face name, such as \"DejaVu Sans\"");
    } else if (option == "--font-file") {
      options.FontFile = value();
      if (options.FontFile.empty()) throw EUsageError("--font-file needs the path of a font file");
    } else if (option == "--face-index") {
      options.FaceIndex = Count(option, value(), 0, 65535, "a face index");
      faceIndexGiven = true;
    } else if (option == "--size") {
      options.Points = Count(option, value(), 1, 1000, "a size in points");
      sizeGiven = true;
    } else if (option == "--pixels") {
      options.Pixels = Count(option, value(), 1, kMaxPixels, "an em height in pixels");
    } else if (option == "--dpi") {
      options.Dpi = Count(option, value(), 1, 2400, "a number of pixels per inch");
      dpiGiven = true;
    } else if (option == "--bold") {
      style(fsBold);
    } else if (option == "--italic") {
      style(fsItalic);
    } else if (option == "--underline") {
      style(fsUnderline);
    } else if (option == "--strikeout") {
      style(fsStrikeOut);
    } else if (option == "--charset") {
      // Kept in a variable because value() may consume a word and the message needs the text
      // again.
      const std::string text = value();
      const auto charset = CharsetFromText(text);
      if (!charset) {
        throw EUsageError(
            "--charset: unknown character set '" + text +
            "'; give a name, number or code page from --list-charsets, such as RUSSIAN");
      }
      options.Charset = *charset;
    } else if (option == "--color" || option == "--background") {
      const std::string text = value();
      const auto color = ColorFromText(text);
      if (!color) {
        throw EUsageError(option + ": '" + text +
                          "' is not a colour; give six hexadecimal digits RRGGBB, such as FFCC00");
      }
      (option == "--color" ? options.Color : options.Background) = *color;
    } else if (option == "--width") {
      // Only the text is stored here. It is converted after the loop, so a bad size does not stand
      // in the way of --help or a list.
      options.WidthText = value();
    } else if (option == "--height") {
      options.HeightText = value();
    } else if (option == "--frames") {
      flag(options.Frames);
    } else if (option == "--output") {
      options.Output = value();
      if (options.Output.empty())
        throw EUsageError("--output needs a file name, such as atlas.bmp");
    } else if (option == "--force") {
      flag(options.Force);
    } else if (option == "--png") {
      flag(options.Png);
    } else if (option == "--fnt") {
      const std::string form = value();
      // The forms are matched exactly, in lower case, unlike the names of character sets.
      if (form == "text") {
        options.Fnt = TFntForm::Text;
      } else if (form == "xml") {
        options.Fnt = TFntForm::Xml;
      } else if (form == "binary") {
        options.Fnt = TFntForm::Binary;
      } else {
        throw EUsageError("--fnt: unknown form '" + form + "'; give text, xml or binary");
      }
    } else if (option == "--fnt-ids") {
      const std::string ids = value();
      idsGiven = true;
      if (ids == "unicode") {
        options.FntIds = TFntIds::Unicode;
      } else if (ids == "bytes") {
        options.FntIds = TFntIds::Bytes;
      } else {
        throw EUsageError("--fnt-ids: unknown kind '" + ids + "'; give unicode or bytes");
      }
    } else if (option == "--report") {
      flag(options.Report);
    } else if (option == "--strict") {
      flag(options.Strict);
    } else {
      throw EUsageError("unknown option " + option + " (see --help)");
    }
  }

  // Help, version and the lists leave before the combinations are checked. Width and Height then
  // still hold their defaults, whatever WidthText and HeightText say.
  if (options.Action != TCliAction::Render) return options;
  if (sizeGiven && options.Pixels) {
    throw EUsageError("--size and --pixels both give the font size; keep one of them");
  }
  // FontName is never empty by default, so only `fontGiven` can tell that both fonts were named.
  if (!options.FontFile.empty() && fontGiven) {
    throw EUsageError("--font and --font-file both name the font; keep one of them");
  }
  // An option that would change nothing is a mistake of the command line.
  if (faceIndexGiven && options.FontFile.empty()) {
    throw EUsageError(
        "--face-index chooses a face of a --font-file; give --font-file too, or "
        "leave it out");
  }
  if (dpiGiven && options.Pixels) {
    throw EUsageError("--dpi converts --size, not --pixels; leave out one of them");
  }
  // FntIds has a default too, so the option itself is what counts, even when it repeats that
  // default.
  if (idsGiven && options.Fnt == TFntForm::None) {
    throw EUsageError("--fnt-ids sets the ids of a descriptor; give --fnt too, or leave it out");
  }
  if (!options.Pixels) {
    // The em height that --size gives at --dpi, rounded as the font rounds it,
    // stays within what --pixels accepts: far beyond, one glyph alone would
    // take gigabytes.
    const long long em = (2LL * options.Points * options.Dpi + 72) / 144;
    // A point is 1/72 inch, and adding 72 before dividing by 144 rounds to the nearest pixel: 14
    // points at 96 dpi give 2760 / 144, which is 19. Both ends can be passed although each option
    // is within its own range: 1 point at 1 dpi gives 0, and 1000 points at 2400 dpi give 33333.
    if (em < 1 || em > kMaxPixels) {
      throw EUsageError("--size " + IntToStr(options.Points) + " at --dpi " +
                        IntToStr(options.Dpi) + " is an em height of " + IntToStr(em) +
                        " pixels; give a --size or --dpi that makes 1 to " + IntToStr(kMaxPixels) +
                        ", or --pixels");
    }
  }
  // The texts stay beside the numbers because the messages below quote them as typed.
  options.Width = SizeText("--width", options.WidthText, "width");
  options.Height = SizeText("--height", options.HeightText, "height");
  // Sizes the files cannot hold are refused before anything is drawn, so no
  // file is begun that could never be finished.
  if (options.Width > 0 && options.Height > 0) {
    // Each side is widened before the multiplication, since the product can exceed an int. Even
    // two sides of 2147483647 at 4 bytes a pixel still fit in 64 bits.
    const auto pixelBytes =
        static_cast<std::uint64_t>(options.Width) * static_cast<std::uint64_t>(options.Height) * 4;
    // The 54 bytes are the BMP headers in front of the pixels. 32768 x 32768 needs 4294967296
    // bytes for pixels alone and is refused; 32768 x 32767 needs 4294836224 and passes.
    if (pixelBytes > UINT32_MAX - 54) {
      throw EUsageError("--width " + options.WidthText + " and --height " + options.HeightText +
                        " make an image file of more than 4294967295 bytes, the most a BMP "
                        "file can give its size as; give a smaller --width or --height");
    }
    // This limit is on each side, not on the area, and holds only with --png: 2000000 x 1 is
    // accepted for a BMP alone.
    if (options.Png && (options.Width > kMaxPngSide || options.Height > kMaxPngSide)) {
      throw EUsageError("--png: an atlas of " + IntToStr(options.Width) + " x " +
                        IntToStr(options.Height) + " pixels is beyond the " +
                        IntToStr(kMaxPngSide) +
                        " pixels a side that the PNG encoder writes; give a smaller --width "
                        "and --height, or leave out --png");
    }
  }
  return options;
}

// The limits and defaults are written out in the text, so a change to kMaxPixels, kMaxPngSide or a
// default in TCliOptions has to be repeated here. The literal ends at the first closing
// parenthesis followed directly by a double quote, so the text must not contain that pair.
std::string HelpText() {
  return R"(Usage: glyphloom-cli [options]
Renders the codes 1-255 of a font into a texture atlas and saves, as the
window's "Save as ..." does, the image N (a BMP file), the cell table N.crd
and the coordinates listing N.txt, byte for byte the same.

Font:
  --font NAME        installed face, matched by fontconfig (default "MS Sans Serif")
  --font-file PATH   a font file instead: TrueType, OpenType, Type 1, PCF, BDF, ...
  --face-index N     the face within a font file holding several (default 0)
  --size POINTS      size in points at --dpi (default 14); the em height it
                     makes must lie from 1 to 2000 pixels
  --pixels N         em height in pixels (1 to 2000), instead of --size
  --dpi N            pixels per inch for --size (default 96)
  --bold --italic --underline --strikeout
  --charset SET      name, number or code page: ANSI, RUSSIAN, 204, cp1251, ...
                     (default DEFAULT, the locale's code page; see --list-charsets)
  --color RRGGBB     font colour (default FFFFFF)
Atlas:
  --background RRGGBB  background colour (default 000000)
  --width TEXT       atlas width in pixels (default 512)
  --height TEXT      atlas height in pixels (default 256)
                     both read as the window reads its size boxes: decimal,
                     or hexadecimal after $, x or 0x
  --frames           a dotted frame around every cell
Output:
  -o, --output PATH  the image file N: PATH if it contains ".bmp", else PATH.bmp
                     (default: the window's proposal FACE_WIDTHxHEIGHT)
  --force            replace an existing image file (otherwise exit code 4)
  --png              also an RGBA PNG beside it (N with .bmp replaced by .png):
                     colour the font colour, alpha the glyph coverage, no frames;
                     at most 1000000 pixels a side
  --fnt FORM         also a BMFont descriptor (N with .bmp replaced by .fnt):
                     text, xml or binary (version 3); its page is the PNG
                     when --png is given, else the BMP
  --fnt-ids KIND     char ids: unicode code points (default) or bytes
Checks:
  --report           print the font file and face used, whether the face was
                     substituted, and the bytes without character or glyph
  --strict           exit with code 5, writing nothing, when the face was
                     substituted or a printable byte has no glyph
Information:
  --list-fonts       the installed font families
  --list-charsets    the character sets with their numbers and code pages
  -h, --help         this text
  --version          the program's version

Exit codes:
  0  done
  1  render error: the font cannot be used or the atlas not painted
  2  usage error: unknown option, bad value, missing font file, folder as output,
     a size no output file can hold
  3  I/O error: an output file could not be created or written
  4  the image file exists and --force was not given; nothing written
  5  --strict: substituted face or printable bytes without glyph; nothing written
)";
}
