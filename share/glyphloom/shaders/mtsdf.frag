#version 300 es
// mtsdf pages: msdf's three fields in RGB and the true distance in alpha.
// Upload them straight: premultiplying would multiply the fields by the
// distance. The fill is the median's; the outline and the glow grow from the
// true distance, which has no corner artefacts far from the outline.
//
// Uniforms:
//   u_page           the page, uploaded straight
//   u_distanceRange  the descriptor's distanceRange
//   u_color          the fill, straight RGBA
//   u_outlineWidth   the outline's width in atlas pixels (0: none); it
//                    must stay within half the range
//   u_outlineColor   straight RGBA
//   u_glowWidth      how far the glow reaches beyond the outline, atlas
//                    pixels (0: none)
//   u_glowColor      straight RGBA, at its strongest against the outline
// Output: premultiplied; blend with glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
precision highp float;

#include "field.glsl"

uniform sampler2D u_page;
uniform vec4 u_color;
uniform float u_outlineWidth;
uniform vec4 u_outlineColor;
uniform float u_glowWidth;
uniform vec4 u_glowColor;
in vec2 v_texcoord;
in vec4 v_channel;
out vec4 fragColor;

vec4 Over(vec4 top, vec4 under) {
  return top + under * (1.0 - top.a);
}

void main() {
  vec4 texel = texture(u_page, v_texcoord);
  float pxRange = ScreenPxRange(u_page, v_texcoord);
  // Atlas pixels to screen pixels.
  float scale = pxRange / u_distanceRange;
  float fill = FieldCoverage(Median(texel.rgb), pxRange, 0.0);
  float outline = u_outlineWidth > 0.0
                      ? FieldCoverage(texel.a, pxRange, u_outlineWidth * scale)
                      : 0.0;
  // The glow fades linearly from the outline's edge to u_glowWidth beyond.
  float beyond = (0.5 - texel.a) * u_distanceRange - u_outlineWidth;
  float glow = u_glowWidth > 0.0 ? clamp(1.0 - beyond / u_glowWidth, 0.0, 1.0) : 0.0;
  vec4 color = vec4(u_color.rgb, 1.0) * (u_color.a * fill);
  color = Over(color, vec4(u_outlineColor.rgb, 1.0) * (u_outlineColor.a * outline));
  color = Over(color, vec4(u_glowColor.rgb, 1.0) * (u_glowColor.a * glow * glow));
  fragColor = color;
}
