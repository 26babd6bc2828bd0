#pragma once
// The settings by a stable id. Code below the front ends names a setting by
// its id, never by how the command line spells it: the spelling ("--size")
// stands once, in the option table (settings/Options.cpp), and OptionName
// gives it where a message names the option. The ids are in the order of the
// table's rows, which Options.cpp checks when it is compiled; the manifest's
// key is the spelling without its "--".

#include <cstddef>
#include <string>

enum class TSettingId : unsigned char {
  // Font and fallbacks
  Font,
  FontFile,
  FaceIndex,
  Fallback,
  FallbackFile,
  Axis,
  Instance,
  Bold,
  Italic,
  Underline,
  Strikeout,
  AllowSubstitute,
  // Characters
  Charset,
  Chars,
  CharsFile,
  CharsetFile,
  Ranges,
  Text,
  TextFile,
  Language,
  Features,
  Glyphs,
  KeepMissing,
  // Size and rendering
  Size,
  Pixels,
  Dpi,
  Hinting,
  Mono,
  Gamma,
  Kerning,
  Color,
  Background,
  // Field
  Field,
  Range,
  Sdf,
  // Effects
  Outline,
  OutlineColor,
  Shadow,
  ShadowColor,
  Channels,
  // Layout
  Pack,
  Width,
  Height,
  Frames,
  Padding,
  Spacing,
  Pot,
  MaxSize,
  PackChannels,
  // Output
  Output,
  Force,
  Fnt,
  FntIds,
  Png,
  Format,
  PngType,
  Preview,
  PreviewScale,
  Depfile,
  Report,
  Strict,
  Jobs,
  Quiet,
  Verbose,
  // Information: what the command line tells instead of building
  ListFonts,
  ListCharsets,
  Help,
  Version,
};
inline constexpr std::size_t kSettingCount = static_cast<std::size_t>(TSettingId::Version) + 1;

// The option's long form as the command line spells it: "--size".
std::string OptionName(TSettingId id);
