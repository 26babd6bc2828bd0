/* An atlas of a font file, written as glyphloom-cli writes it:
 *   atlas FONT_FILE OUTPUT     -> OUTPUT.fnt and OUTPUT_0.png ...
 * Build: cc atlas.c $(pkg-config --cflags --libs glyphloom) -o atlas */
#include <glyphloom/glyphloom.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FONT_FILE OUTPUT\n", argv[0]);
    return 2;
  }
  const char* settings_of_atlas[][2] = {
      {"pack", "true"}, {"font-file", argv[1]}, {"pixels", "32"},
      {"ranges", "32-126"}, {"kerning", "true"}, {"output", argv[2]},
  };
  glyphloom_settings* settings = glyphloom_settings_new();
  glyphloom_context* context = glyphloom_context_new();
  glyphloom_error* error = NULL;
  glyphloom_status status = GLYPHLOOM_OK;
  for (size_t i = 0; i < sizeof settings_of_atlas / sizeof *settings_of_atlas && !status; ++i)
    status = glyphloom_settings_set(settings, settings_of_atlas[i][0], settings_of_atlas[i][1],
                                    &error);
  if (!status) status = glyphloom_write(context, settings, NULL, &error);
  if (status) fprintf(stderr, "atlas: %s\n", error ? error->message : "failed");
  glyphloom_error_free(error);
  glyphloom_context_free(context);
  glyphloom_settings_free(settings);
  return status ? 1 : 0;
}
