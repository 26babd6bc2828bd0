#version 300 es
// Pages of a --channels layout: the glyph, its outline and its shadow each
// in channels the descriptor names (alphaChnl, redChnl, greenChnl,
// blueChnl: 0 glyph, 1 outline, 2 glyph and outline, 5 shadow). Each layer
// is a coverage, tinted here and drawn glyph over outline over shadow.
//
// Uniforms:
//   u_page          the page, uploaded straight
//   u_glyphMask     the channel of the glyph, e.g. (0, 0, 0, 1) for alpha;
//                   zeros when no channel holds it
//   u_outlineMask   the channel of the outline (or of glyph and outline)
//   u_shadowMask    the channel of the shadow
//   u_color, u_outlineColor, u_shadowColor  straight RGBA
// Output: premultiplied; blend with glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
precision highp float;

uniform sampler2D u_page;
uniform vec4 u_glyphMask;
uniform vec4 u_outlineMask;
uniform vec4 u_shadowMask;
uniform vec4 u_color;
uniform vec4 u_outlineColor;
uniform vec4 u_shadowColor;
in vec2 v_texcoord;
in vec4 v_channel;
out vec4 fragColor;

vec4 Layer(vec4 texel, vec4 mask, vec4 color) {
  return vec4(color.rgb, 1.0) * (color.a * dot(texel, mask));
}

vec4 Over(vec4 top, vec4 under) {
  return top + under * (1.0 - top.a);
}

void main() {
  vec4 texel = texture(u_page, v_texcoord);
  vec4 color = Layer(texel, u_glyphMask, u_color);
  color = Over(color, Layer(texel, u_outlineMask, u_outlineColor));
  fragColor = Over(color, Layer(texel, u_shadowMask, u_shadowColor));
}
