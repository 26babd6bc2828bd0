#version 300 es
// Coverage pages: the palette and RGBA pages of plain glyphs (coverage in
// alpha), grey pages of --format alpha (coverage in the grey, which a
// reader uploads as red), and channel-packed pages (one glyph a channel,
// its chnl in a_channel).
//
// Uniforms:
//   u_page     the page, uploaded straight (no premultiplication needed:
//              only one channel is read)
//   u_channel  the channel that holds the coverage when a_channel is zero:
//              (0, 0, 0, 1) for alpha, (1, 0, 0, 0) for grey pages
//   u_color    the ink, straight RGBA
// Output: premultiplied; blend with glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
precision highp float;

uniform sampler2D u_page;
uniform vec4 u_channel;
uniform vec4 u_color;
in vec2 v_texcoord;
in vec4 v_channel;
out vec4 fragColor;

void main() {
  vec4 mask = dot(v_channel, v_channel) > 0.0 ? v_channel : u_channel;
  float coverage = dot(texture(u_page, v_texcoord), mask);
  fragColor = vec4(u_color.rgb, 1.0) * (u_color.a * coverage);
}
