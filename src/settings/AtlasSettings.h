#pragma once
// Every setting of an atlas, as one plain value: the code page grid of the
// window and the packed atlas for engines. The command line fills it from its
// options, a manifest from its keys, the studio from its controls; the
// pipeline (build/Pipeline.h) builds the atlas from it and nothing else.
//
// Adding a setting
// ----------------
//   1. A field here, with its default, beside the settings it goes with.
//   2. Its id in TSettingId (settings/SettingId.h), at the place its row
//      takes in the option table: the ids count the rows in order, which
//      Options.cpp checks when it is compiled.
//   3. One row of the option table (settings/Options.cpp): its id, its long
//      name (the one spelling of the option anywhere; the manifest's key is
//      the same without "--"), value name, layout, help lines, and Set,
//      which turns the text into the field's value and refuses a bad one
//      with ESettingsError naming the option and what to give instead
//      ("--gamma: '0' is not a gamma; give a number from 0.1 to 10, such as
//      1.8"); the reader adds the row's id and the value to the error. The
//      command line, manifests and the studio's controls read it from there.
//   4. A rule between settings, or a limit that depends on several, goes
//      into CheckSettings (AtlasSettings.cpp), which the option table's
//      reader calls once everything is read: it asks WasGiven(TSettingId::X)
//      and throws ESettingsError(TSettingId::X, ...) with the id of the
//      setting its message names first, beside whose control the studio
//      shows it.
//   5. If it changes the files, one line in SettingsHash (AtlasSettings.cpp)
//      so that a changed value means a changed atlas; it counts only when it
//      differs from its default, so the digests of atlases that leave it
//      alone do not change. Either way, one row for the option in the table
//      of tests/cli/Settings_test.cpp (EveryOptionIsCountedWhenItChanges-
//      TheFiles), which fails for an option it does not list.
//   6. The build reads the field where its stage needs it. A message of the
//      core that names the option spells it OptionName(TSettingId::X), and a
//      refusal is ESettingsError(TSettingId::X, ...): the core holds no
//      option's spelling of its own.
//   7. Its entry in man/glyphloom-cli.1.scd and, where they list options,
//      completions/.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/AtlasFiles.h"
#include "field/OutlineField.h"
#include "pack/Channels.h"
#include "pack/Effects.h"
#include "pack/EngineGlyphs.h"
#include "pack/Glyphs.h"
#include "pack/Packer.h"
#include "platform/Color.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"
#include "platform/FontCatalogue.h"
#include "settings/SettingId.h"
#include "settings/SettingsError.h"
#include "text/CharacterSet.h"

enum class TFntForm { None, Text, Xml, Binary, Json, MsdfJson };

// Whether the form's descriptor is a JSON document (N.json rather than N.fnt).
inline bool IsJsonForm(TFntForm form) {
  return form == TFntForm::Json || form == TFntForm::MsdfJson;
}
enum class TFntIds { Unicode, Bytes };

// The largest em height in pixels, by --pixels or by --size at --dpi.
inline constexpr int kMaxPixels = 2000;
// The largest page side: what a BMFont descriptor's binary form can give.
inline constexpr int kMaxPageSide = 65535;
// A distance field's range, in pixels: its default and limits.
inline constexpr int kDefaultRange = 4, kMinRange = 1, kMaxRange = 64;
inline constexpr double kMinPreviewScale = 0.25, kMaxPreviewScale = 16;

struct TAtlasSettings {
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

  // The size texts as typed, and their values by the window's StrToInt
  // (filled by CheckSettings).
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
  std::string Depfile;  // empty: none

  // The packed layout.
  TCharacterSet Characters;  // --chars, --chars-file and --ranges together
  bool CharactersGiven = false;
  // A --font name no installed face has is drawn in fontconfig's choice
  // (with a warning) instead of being refused.
  bool AllowSubstitute = false;
  // What reading the settings noticed that the user should know though
  // they are valid (another program's syntax read as ours); the build tells
  // each as a warning.
  std::vector<std::string> Notes;
  bool CharsetGiven = false;            // --charset adds its code page's characters to the set
  std::vector<std::string> CharsFiles;  // the files the characters were read from
  // Strings shaped into the atlas (--text, --text-file): their characters
  // are in Characters, and every glyph they shape to beyond those goes in
  // as a glyph by id. File and line say where each came from (no file: --text).
  struct TText {
    std::string Text;
    std::string File;
    int Line = 0;
    bool operator==(const TText&) const = default;
  };
  std::vector<TText> Texts;
  std::vector<std::string> TextFiles;
  TShapingOptions Shaping;  // --language, --features
  // Glyphs of the main face by id (--glyphs): all of them, or these ranges.
  bool AllGlyphs = false;
  std::vector<std::pair<unsigned, unsigned>> GlyphRanges;
  // The files the settings themselves were read from (the command line's
  // @FILE, a manifest): read by the build as much as its fonts are.
  std::vector<std::string> SettingsFiles;
  int PageWidth = 0, PageHeight = 0;  // --width, --height; 0: the smallest that holds the set
  int MaxPageWidth = 4096, MaxPageHeight = 4096;
  bool PowerOfTwo = false;
  TPadding Padding;
  TSpacing Spacing;
  bool AlphaPages = false;      // --format alpha
  bool TrueColorPages = false;  // --png-type rgba: RGBA pages written as true colour
  bool KeepMissing = false;
  std::optional<std::string> Preview;
  int Jobs = 0;  // 0: one for each processor
  // Distance fields instead of coverage (--field, or --sdf SPREAD for sdf of
  // twice the spread), the field's whole range in pixels with the outline at
  // its middle, and the scale the preview draws the atlas at.
  std::optional<TFieldType> Field;
  int Range = kDefaultRange;
  double PreviewScale = 1;
  // Faces tried in order after the main face for the characters it lacks
  // (--fallback, --fallback-file), and the main face's instance when it is a
  // variable font (--instance, then --axis over it).
  std::vector<TFallbackChoice> Fallbacks;
  std::string Instance;
  std::vector<TAxisValue> Axes;
  TEffects Effects;                        // --outline, --shadow and their colours
  std::optional<TChannelLayout> Channels;  // --channels; none: the pages in colour
  bool PackChannels = false;               // --pack-channels: a glyph in each channel

  // Both layouts: kerning pairs in the descriptor, and how glyphs are drawn.
  bool Kerning = false;
  TRenderControls Rendering;

  // The settings that were given rather than left at their defaults: a
  // setting given together with one it conflicts with is refused, one given
  // for nothing is a mistake.
  std::set<TSettingId> Given;

  bool WasGiven(TSettingId setting) const { return Given.contains(setting); }
  bool operator==(const TAtlasSettings&) const = default;
};

// The rules between settings and the sizes no output file can hold, in the
// order the command line has always checked them; fills Width and Height
// from their texts and, for the packed layout, the page size and
// CharsetGiven. ESettingsError for the first rule broken.
void CheckSettings(TAtlasSettings& settings);

// A digest of every setting that changes the files an atlas is made of, the
// same from run to run and machine to machine: the threads, --force,
// --report, --depfile and how a run reports do not count. Font files and
// chars files count by their path; their contents are not read here.
std::uint64_t SettingsHash(const TAtlasSettings& settings);
