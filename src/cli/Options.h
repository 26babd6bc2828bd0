#pragma once
// The command line of glyphloom-cli: every setting of the window as an option,
// with the window's start-up values as defaults, plus the extra outputs.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"

// A command line that cannot be carried out as written. The message names the
// option and says what to give instead.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

enum class TCliAction { Render, Help, Version, ListFonts, ListCharsets };
enum class TFntForm { None, Text, Xml, Binary };
enum class TFntIds { Unicode, Bytes };

struct TCliOptions {
  TCliAction Action = TCliAction::Render;

  std::string FontName = "MS Sans Serif";
  std::string FontFile;  // empty: the face is matched by FontName
  int FaceIndex = 0;
  int Points = 14;
  std::optional<int> Pixels;  // an em height in pixels instead of Points
  int Dpi = 96;
  TFontStyles Style = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWhite;
  TColor Background = clBlack;

  // The size texts as typed, and their values by the window's StrToInt.
  std::string WidthText = "512";
  std::string HeightText = "256";
  int Width = 512;
  int Height = 256;
  bool Frames = false;

  std::string Output;  // empty: the name the window's Save proposes
  bool Force = false;
  bool Png = false;
  TFntForm Fnt = TFntForm::None;
  TFntIds FntIds = TFntIds::Unicode;
  bool Report = false;
  bool Strict = false;
};

// `args` without the program name. EUsageError on anything it cannot use.
TCliOptions ParseOptions(const std::vector<std::string>& args);

struct TCharsetName {
  const char* Name;
  TFontCharset Charset;
};

// The character sets by name, in the order --list-charsets shows them.
std::span<const TCharsetName> CharsetNames();
const char* CharsetName(TFontCharset charset);

// A name ("RUSSIAN", "russian_charset"), a number of a known set ("204") or a
// code page of one ("cp1251"); nothing for anything else.
std::optional<TFontCharset> CharsetFromText(std::string_view text);

// "RRGGBB" or "#RRGGBB" as a colour value 0x00BBGGRR.
std::optional<TColor> ColorFromText(std::string_view text);

std::string HelpText();
