#pragma once
// Colour values as the window and the atlas use them: 0x00BBGGRR for a plain
// colour; a value with the top bit set names a system colour whose low byte is
// its index, resolved through a fixed table when it reaches a canvas.

#include <cstdint>

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clMaroon = 0x00000080;
inline constexpr TColor clGreen = 0x00008000;
inline constexpr TColor clOlive = 0x00008080;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clPurple = 0x00800080;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clFuchsia = 0x00FF00FF;
inline constexpr TColor clAqua = 0x00FFFF00;
inline constexpr TColor clWhite = 0x00FFFFFF;

inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnText = clSystemColor | 18;

// The plain colour 0x00BBGGRR of a colour value, system colours resolved.
TColor ColorToRGB(TColor color);

// The 0xFFRRGGBB pixel of a colour value, as stored in a TBitmap.
std::uint32_t ColorToPixel(TColor color);

// The colour value of a pixel or of an 0xRRGGBB triple (the top byte ignored).
TColor PixelToColor(std::uint32_t pixel);
