#pragma once
// Distance fields measured from a glyph's outline. A field's pixel holds the
// signed distance from its centre to the outline, positive inside, mapped
// so that the outline lies at the middle value and the field's whole range
// (`range` pixels, from -range/2 outside to +range/2 inside) spans 0 to 255:
//   value = 255 * (0.5 + distance / range), clamped.
// Units: pixels; the field's box is given from the pen on the baseline, its
// rows top-down.
//
//   sdf    the true distance to the outline
//   psdf   the pseudo-distance: the distance to the nearest edge, extended
//          past its ends along its tangents (sharper than sdf at corners
//          seen from inside, the same elsewhere)
//   msdf   three channels, each the pseudo-distance to the nearest edge of
//          that channel's colour; their median gives the outline back with
//          its corners sharp
//   mtsdf  msdf with the true distance in a fourth channel
//
// The filled area is the nonzero winding rule over all contours together;
// distances are measured to the boundary of that area only, so contours that
// overlap leave no seam inside.

#include <cstdint>
#include <string_view>
#include <vector>

#include "field/OutlineShape.h"

enum class TFieldType { Sdf, Psdf, Msdf, Mtsdf };

int FieldChannels(TFieldType type);               // 1, 1, 3, 4
std::string_view FieldTypeName(TFieldType type);  // "sdf", "psdf", "msdf", "mtsdf"
// false when `name` is none of those.
bool ParseFieldType(std::string_view name, TFieldType& type);

struct TFieldBox {
  int Left = 0;  // pixels right of the pen
  int Top = 0;   // pixels above the baseline
  int Width = 0, Height = 0;
};

// The box of `shape`'s outline in whole pixels, grown by half the range on
// every side (rounded up); 0 x 0 for a shape without edges.
TFieldBox FieldBoxOf(const TShape& shape, double range);

// The field's signed distances, in pixels, clamped to +-range/2: Width x
// Height pixels of FieldChannels(type) channels, interleaved. A multi-channel
// field is corrected where its median would read the wrong side of the
// outline, at a pixel or between two neighbours.
std::vector<float> FieldDistances(const TShape& shape, TFieldType type, double range,
                                  const TFieldBox& box);

std::uint8_t FieldByte(float distance, double range);

struct TOutlineField {
  TFieldBox Box;
  int Channels = 1;
  std::vector<std::uint8_t> Values;  // Box.Width x Box.Height x Channels
};

// The field of `outline` (FreeType's 26.6 units), in the box FieldBoxOf gives.
TOutlineField OutlineField(const FT_Outline& outline, TFieldType type, double range);
TOutlineField ShapeField(const TShape& shape, TFieldType type, double range);
