#version 300 es
// Colour pages: colour glyphs (emoji) in their own colours beside plain
// glyphs in the ink colour, and effects drawn in colour (--outline,
// --shadow without --channels). The PNG holds straight alpha.
//
// Uniforms:
//   u_page           the page
//   u_premultiplied  1 when the page was premultiplied on upload (as web
//                    engines do), 0 when it was uploaded straight
//   u_tint           multiplies the page's colours, straight RGBA; white
//                    leaves them as they are
// Output: premultiplied; blend with glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
precision highp float;

uniform sampler2D u_page;
uniform float u_premultiplied;
uniform vec4 u_tint;
in vec2 v_texcoord;
in vec4 v_channel;
out vec4 fragColor;

void main() {
  vec4 texel = texture(u_page, v_texcoord);
  // Filtering straight colours bleeds the colour of empty pixels into the
  // edge; premultiplied pages filter right, so upload premultiplied where
  // the engine allows.
  vec3 rgb = u_premultiplied > 0.5 ? texel.rgb : texel.rgb * texel.a;
  fragColor = vec4(rgb * u_tint.rgb, texel.a) * u_tint.a;
}
