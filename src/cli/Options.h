#pragma once
// The command line of glyphloom-cli: every setting of the window as an option,
// with the window's start-up values as defaults, plus the extra outputs.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/AtlasFiles.h"
#include "pack/CharacterSet.h"
#include "pack/Glyphs.h"
#include "pack/Packer.h"
#include "platform/Color.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"
#include "platform/FontCatalogue.h"

// A command line that cannot be carried out as written. The message names the
// option and says what to give instead.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

enum class TCliAction { Render, Help, Version, ListFonts, ListCharsets };
// How the cells are laid out: the code page grid of the window, or packed.
// An option that belongs to one layout is refused in the other.
enum class TAtlasLayout { Grid, Packed };
enum class TFntForm { None, Text, Xml, Binary, Json };
enum class TFntIds { Unicode, Bytes };

struct TCliOptions {
  TCliAction Action = TCliAction::Render;
  TAtlasLayout Layout = TAtlasLayout::Grid;

  std::string FontName = kStartFontName;
  std::string FontFile;  // empty: the face is matched by FontName
  int FaceIndex = 0;
  int Points = kStartFontSize;
  std::optional<int> Pixels;  // an em height in pixels instead of Points
  int Dpi = 96;
  TFontStyles Style = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = kStartFontColor;
  TColor Background = kStartBackground;

  // The size texts as typed, and their values by the window's StrToInt.
  std::string WidthText = kStartWidthText;
  std::string HeightText = kStartHeightText;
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

  // The packed layout (--pack).
  TCharacterSet Characters;  // --chars, --chars-file and --ranges together
  bool CharactersGiven = false;
  bool CharsetGiven = false;          // --charset adds its code page's characters to the set
  int PageWidth = 0, PageHeight = 0;  // --width, --height; 0: the smallest that holds the set
  int MaxPageWidth = 4096, MaxPageHeight = 4096;
  bool PowerOfTwo = false;
  TPadding Padding;
  TSpacing Spacing;
  bool GreyPages = false;  // --format alpha
  bool KeepMissing = false;
  std::optional<std::string> Preview;
  int Jobs = 0;    // 0: one for each processor
  int Spread = 0;  // --sdf: distance fields spread so far, in pixels; 0: coverage

  // Both layouts: kerning pairs in the descriptor, and how glyphs are drawn.
  bool Kerning = false;
  TRenderControls Rendering;

  bool operator==(const TCliOptions&) const = default;
};

// `args` without the program name. EUsageError on anything it cannot use.
// "--NAME VALUE", "--NAME=VALUE", "-o VALUE" and "-oVALUE" give a value; "--"
// ends the options.
TCliOptions ParseOptions(const std::vector<std::string>& args);

// One option, as ParseOptions reads it and --help shows it.
struct TOptionRow {
  const char* Name = nullptr;   // the long form, "--font"
  char Short = 0;               // the one-letter form: 'o' for -o; 0 for none
  const char* Value = nullptr;  // the value's name in --help ("NAME"); nullptr: a switch
  // The layout it belongs to, refused in the other one with the reason Why
  // ("draws ..."); none: it means something in every layout.
  std::optional<TAtlasLayout> Only = std::nullopt;
  const char* Why = nullptr;
  // Stores the value (empty for a switch); EUsageError when it cannot.
  void (*Set)(TCliOptions& options, const std::string& value) = nullptr;
  const char* Heading = nullptr;  // starts a group of --help ("Font")
  // Its lines in --help, split by '\n'; "" for none; nullptr: the option is
  // named on the line of the row before it.
  const char* Help = nullptr;
};

// Every option, in the order --help shows them.
std::span<const TOptionRow> OptionTable();

// A name ("RUSSIAN", "russian_charset"), a number of a known set ("204") or a
// code page of one ("cp1251"); nothing for anything else.
std::optional<TFontCharset> CharsetFromText(std::string_view text);

// "RRGGBB" or "#RRGGBB" as a colour value 0x00BBGGRR.
std::optional<TColor> ColorFromText(std::string_view text);

std::string HelpText();
