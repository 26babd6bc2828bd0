#pragma once
// An OpenGL ES 3.0 context with no window and no display: EGL on Mesa's
// surfaceless platform (llvmpipe where the machine has no GPU), drawing into
// a framebuffer object of our own.

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

class TGlContext {
 public:
  // std::runtime_error naming the EGL call that failed.
  TGlContext();
  ~TGlContext();
  TGlContext(const TGlContext&) = delete;
  TGlContext& operator=(const TGlContext&) = delete;

  // The renderer's name (GL_RENDERER), e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string Renderer() const;

  // Makes the target a width x height RGBA8 framebuffer, bound for drawing.
  void SetTarget(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The target's pixels, Width x Height x 4 (premultiplied RGBA), rows top-down.
  std::vector<std::uint8_t> ReadPixels() const;

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  GLuint framebuffer_ = 0, color_ = 0;
  int width_ = 0, height_ = 0;
};
