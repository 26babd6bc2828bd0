/* An atlas that grows as text comes in, written out as an offline set:
 *   dynamic-atlas FONT_FILE TEXT_FILE OUTPUT   -> OUTPUT.fnt and OUTPUT_0.png ...
 * Each line of TEXT_FILE is asked for in a frame of its own, as a game asks
 * for the characters of the text it is about to draw; the render loop polls
 * and uploads the rectangles that changed (here it only counts them).
 * Build: cc dynamic-atlas.c $(pkg-config --cflags --libs glyphloom) -o dynamic-atlas */
#include <glyphloom/glyphloom.h>
#include <stdio.h>
#include <string.h>

static int failed(const char* what, glyphloom_error* error) {
  fprintf(stderr, "dynamic-atlas: %s: %s\n", what, error ? error->message : "failed");
  glyphloom_error_free(error);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FONT_FILE TEXT_FILE OUTPUT\n", argv[0]);
    return 2;
  }
  FILE* text = fopen(argv[2], "rb");
  if (!text) {
    perror(argv[2]);
    return 1;
  }
  glyphloom_error* error = NULL;
  glyphloom_settings* settings = glyphloom_settings_new();
  const char* pairs[][2] = {{"pack", "true"}, {"font-file", argv[1]}, {"pixels", "32"}};
  for (size_t i = 0; i < sizeof pairs / sizeof *pairs; ++i) {
    if (glyphloom_settings_set(settings, pairs[i][0], pairs[i][1], &error)) {
      glyphloom_settings_free(settings);
      fclose(text);
      return failed(pairs[i][0], error);
    }
  }
  glyphloom_dynamic* atlas = NULL;
  glyphloom_status status = glyphloom_dynamic_new(settings, 16, 0, &atlas, &error);
  glyphloom_settings_free(settings);
  if (status) {
    fclose(text);
    return failed("the atlas", error);
  }
  char line[4096];
  size_t uploads = 0, glyphs = 0, failures = 0;
  const glyphloom_poll* poll = NULL;
  while (fgets(line, sizeof line, text)) {
    if (glyphloom_dynamic_request_utf8(atlas, line, strlen(line), &error)) {
      fclose(text);
      glyphloom_dynamic_free(atlas);
      return failed(argv[2], error);
    }
    glyphloom_dynamic_frame(atlas);
    /* A frame's poll: what is ready now, the rest in a later frame. */
    glyphloom_dynamic_poll(atlas, &poll);
    uploads += poll->dirty_count;
    glyphs += poll->ready_count;
    failures += poll->failed_count;
  }
  fclose(text);
  do {
    glyphloom_dynamic_poll(atlas, &poll);
    uploads += poll->dirty_count;
    glyphs += poll->ready_count;
    for (size_t i = 0; i < poll->failed_count; ++i)
      fprintf(stderr, "dynamic-atlas: %s\n", poll->failed[i].message);
    failures += poll->failed_count;
  } while (poll->waiting > 0 || poll->ready_count > 0);
  status = glyphloom_dynamic_snapshot(atlas, argv[3], &error);
  glyphloom_dynamic_free(atlas);
  if (status) return failed(argv[3], error);
  printf("%zu glyphs in %zu uploads, %zu failed\n", glyphs, uploads, failures);
  return 0;
}
