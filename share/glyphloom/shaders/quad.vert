#version 300 es
// Glyph quads in screen pixels. Each char of a descriptor is one quad: its
// corners at the pen position plus the char's offsets, times the draw scale;
// its texture corners the char's box on its page.
//
// Uniforms:
//   u_viewport  the target's size in pixels; (0, 0) is its top-left corner
// Attributes:
//   a_position  the corner in screen pixels, y down
//   a_texcoord  the corner on the page, 0..1 (box in pixels / page size)
//   a_channel   which channel of the page holds the char: (r, g, b, a) with
//               a 1 in the channel of a channel-packed page (chnl 4, 2, 1,
//               8) and zeros elsewhere; the shaders that ignore it take any
precision highp float;

uniform vec2 u_viewport;
in vec2 a_position;
in vec2 a_texcoord;
in vec4 a_channel;
out vec2 v_texcoord;
out vec4 v_channel;

void main() {
  v_texcoord = a_texcoord;
  v_channel = a_channel;
  vec2 clip = a_position / u_viewport * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
