#version 300 es
// msdf pages: three fields in RGB, alpha 255. The median of the three is
// the distance to the outline with its corners kept sharp.
//
// Uniforms:
//   u_page           the page
//   u_distanceRange  the descriptor's distanceRange
//   u_color          the ink, straight RGBA
// Output: premultiplied; blend with glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
precision highp float;

#include "field.glsl"

uniform sampler2D u_page;
uniform vec4 u_color;
in vec2 v_texcoord;
in vec4 v_channel;
out vec4 fragColor;

void main() {
  float v = Median(texture(u_page, v_texcoord).rgb);
  float coverage = FieldCoverage(v, ScreenPxRange(u_page, v_texcoord), 0.0);
  fragColor = vec4(u_color.rgb, 1.0) * (u_color.a * coverage);
}
