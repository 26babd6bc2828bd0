// The GLSL 3.30 core set of the reference shaders builds as a desktop
// OpenGL 3.3 core context builds it (EGL with no display, Mesa's llvmpipe):
// every fragment shader linked with the vertex shader.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>  // the calls used here have the same form in OpenGL 3.3
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "SoftwareGpu.h"

namespace {

std::string Read(const std::string& name) {
  std::ifstream in(std::string(GLYPHLOOM_SHADER_DIR "/glsl330/") + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shader's info log; empty when it compiled.
std::string CompileError(GLuint shader, const std::string& source) {
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return "";
  char log[4096] = "";
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  return log[0] ? log : "no log";
}

TEST(Glsl330, EveryShaderBuildsInACoreContext) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  ASSERT_NE(display, EGL_NO_DISPLAY);
  ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                     EGL_DONT_CARE, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  ASSERT_TRUE(eglChooseConfig(display, configAttributes, &config, 1, &configs) && configs > 0);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  ASSERT_NE(context, EGL_NO_CONTEXT) << "no OpenGL 3.3 core context";
  ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));

  const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
  ASSERT_EQ(CompileError(vertex, Read("quad.vert")), "");
  for (const char* name :
       {"coverage.frag", "color.frag", "sdf.frag", "msdf.frag", "mtsdf.frag", "layers.frag"}) {
    SCOPED_TRACE(name);
    const std::string source = Read(name);
    ASSERT_EQ(source.rfind("#version 330 core\n", 0), 0u);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    EXPECT_EQ(CompileError(fragment, source), "");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    glDeleteProgram(program);
    glDeleteShader(fragment);
  }
  glDeleteShader(vertex);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  // The display stays for the life of the process: terminating it unloads the
  // driver, whose allocations then have no module to be known by.
}

}  // namespace
