/*
 * Sets up an OpenGL ES 3 context that needs no window and lets a caller draw into an offscreen
 * image and read it back. The constructor makes the context current on the calling thread, and the
 * other methods work on that current context. SetTarget sizes the framebuffer and records the
 * size, which ReadPixels then relies on, so it comes before drawing and reading.
 */
#include "GlContext.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// eglGetError reports the latest EGL call on this thread and clears it, so this has to run before
// any other EGL call. When eglChooseConfig succeeds but matches nothing, the code shown is 0x3000,
// EGL's success value.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + " failed (EGL error 0x" + [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(eglGetError()));
    return std::string(hex);
  }() + ")");
}

// The surfaceless platform's display where EGL offers it, else the default
// one (which EGL_PLATFORM=surfaceless also makes surfaceless).
EGLDisplay SurfacelessDisplay() {
  // A query without a display returns null where EGL has no client extensions, hence the test
  // before the string is built.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions &&
      std::string(extensions).find("EGL_MESA_platform_surfaceless") != std::string::npos) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay display =
          getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

TGlContext::TGlContext() {
  display_ = SurfacelessDisplay();
  if (display_ == EGL_NO_DISPLAY) Fail("eglGetDisplay");
  if (!eglInitialize(display_, nullptr, nullptr)) Fail("eglInitialize");
  // eglCreateContext makes a context for the API bound at that moment, so this comes first.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) Fail("eglBindAPI");
  // Left out, the surface type would default to window support, which would rule out configs of a
  // display without windows.
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                     EGL_DONT_CARE, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display_, configAttributes, &config, 1, &configs) || configs < 1) {
    Fail("eglChooseConfig");
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                      EGL_NONE};
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
  if (context_ == EGL_NO_CONTEXT) Fail("eglCreateContext");
  // Drawing goes to a framebuffer object; a 1 x 1 pbuffer stands in where
  // the display cannot make a context current without a surface.
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, pbuffer);
    if (surface_ == EGL_NO_SURFACE) Fail("eglCreatePbufferSurface");
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) Fail("eglMakeCurrent");
  }
}

// The GL objects go first, while the context is still current. It is then released, because EGL
// puts off destroying a context or surface that is current.
TGlContext::~TGlContext() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  // The display stays initialised: it is the process's, and terminating it
  // unloads the driver, whose allocations a leak checker then cannot name.
}

std::string TGlContext::Renderer() const {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

void TGlContext::SetTarget(int width, int height) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  if (width < 1 || height < 1 || width > largest || height > largest) {
    throw std::runtime_error("a target of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels; the renderer draws at most " +
                             std::to_string(largest) + " a side");
  }
  // The two names are made once and reused; later calls only give the renderbuffer new storage. A
  // name of zero also tells the destructor there is nothing to delete.
  if (!framebuffer_) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &color_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    throw std::runtime_error("the framebuffer is incomplete");
  }
  glViewport(0, 0, width, height);
  width_ = width, height_ = height;
}

std::vector<std::uint8_t> TGlContext::ReadPixels() const {
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height_));
  // With an alignment of 1 the rows follow each other without padding, as the buffer's size
  // assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<std::uint8_t> topDown(bottomUp.size());
  for (int y = 0; y < height_; ++y) {
    // GL returns the bottom row first, so rows are copied in reverse: at a height of 3, output row
    // 0 comes from row 2 and row 2 from row 0.
    std::copy_n(&bottomUp[row * static_cast<std::size_t>(height_ - 1 - y)], row,
                &topDown[row * static_cast<std::size_t>(y)]);
  }
  return topDown;
}
