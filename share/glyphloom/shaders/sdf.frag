#version 300 es
// sdf and psdf pages: one field in RGB, alpha 255 (grey with --format
// alpha), so red holds it either way and premultiplying on upload changes
// nothing.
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
  float v = texture(u_page, v_texcoord).r;
  float coverage = FieldCoverage(v, ScreenPxRange(u_page, v_texcoord), 0.0);
  fragColor = vec4(u_color.rgb, 1.0) * (u_color.a * coverage);
}
