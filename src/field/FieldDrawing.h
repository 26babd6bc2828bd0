#pragma once
// A distance field drawn as an engine draws it, `Scale` times its size: the
// texture read with a bilinear filter at each screen pixel's centre, the
// median of the three channels for a multi-channel field (the first channel
// otherwise), and the outline's edge smoothed over one screen pixel:
//   distance = (value - 0.5) * range * scale    screen pixels, inside > 0
//   coverage = smoothstep(-0.5, 0.5, distance)
// The preview, the studio and the tests draw fields with this code.

#include <cstdint>
#include <vector>

#include "field/OutlineField.h"

struct TFieldView {
  const std::uint8_t* Values = nullptr;  // the field's first pixel
  int Width = 0, Height = 0;             // pixels
  int Stride = 0;                        // pixels from one row to the next
  int Channels = 1;                      // interleaved channels a pixel
  TFieldType Type = TFieldType::Sdf;
  double Range = 4;  // the field's range, in its own pixels
};

// The coverage (0..1) drawn at the point (u, v) of the field, in its pixels
// from its top-left corner (pixel centres at half pixels), `scale` screen
// pixels to the field's pixel. The filter clamps at the field's edges.
double FieldCoverageAt(const TFieldView& field, double u, double v, double scale);

// The drawn size of `width` pixels at `scale`: whole screen pixels, rounded.
int ScaledSize(int width, double scale);

// The coverage (0..255) of every screen pixel of the field drawn at `scale`,
// ScaledSize(Width) x ScaledSize(Height), rows top-down.
std::vector<std::uint8_t> DrawField(const TFieldView& field, double scale);
