// The field shaders' common part: the build pastes it where sdf.frag,
// msdf.frag and mtsdf.frag include it, so the installed shaders stand alone.
//
// A field value v (0..1) is a signed distance to the outline:
//   distance = (v - 0.5) * range      atlas pixels, inside > 0
// where range is the descriptor's distanceRange. Drawn s times its size the
// same distance is s times as many screen pixels; s is read from the
// screen-space derivatives of the texture coordinate, so any transform
// works. The edge is smoothed over one screen pixel.

uniform float u_distanceRange;

// Screen pixels per unit of field value, at least 1 so that text drawn
// smaller than its atlas keeps an edge.
float ScreenPxRange(sampler2D page, vec2 uv) {
  vec2 unitRange = vec2(u_distanceRange) / vec2(textureSize(page, 0));
  vec2 screenTexSize = vec2(1.0) / fwidth(uv);
  return max(0.5 * dot(unitRange, screenTexSize), 1.0);
}

// Coverage of a field value v at `pxRange` screen pixels a unit; `grow`
// (screen pixels) moves the edge outward.
float FieldCoverage(float v, float pxRange, float grow) {
  return smoothstep(-0.5, 0.5, (v - 0.5) * pxRange + grow);
}

float Median(vec3 c) {
  return max(min(c.r, c.g), min(max(c.r, c.g), c.b));
}
