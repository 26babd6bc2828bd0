/* libglyphloom: texture atlases of fonts, built in the calling process.
 *
 * The same atlases glyphloom-cli makes, from the same settings: a grid of
 * the 255 characters of a code page, or packed pages of any Unicode set
 * with kerning and distance fields. Settings are the manifest's keys and
 * values (`glyphloom-cli --help` and glyphloom-cli(1) list them).
 *
 * Handles. A context holds what builds reuse (faces, their rasterised
 * glyphs) and a cancel flag; settings are one atlas's settings; an atlas is
 * one build's pages and descriptor, in memory. Each is made by a _new or a
 * build call and ended by its _free call; _free of NULL does nothing.
 *
 * Threads. Every call is safe on any thread. One context builds one atlas
 * at a time (a second build on it waits for the first); builds on separate
 * contexts run side by side. A built atlas never changes, so it may be read
 * from any number of threads at once. glyphloom_cancel may be called from
 * any thread while a build runs.
 *
 * Errors. A call that can fail returns a glyphloom_status and, when its
 * last argument is not NULL, sets *error to a new glyphloom_error (free it
 * with glyphloom_error_free) or to NULL on success. Running out of memory
 * is an error like any other. The library never prints, never ends the
 * process and installs no signal handler: signals and limits are the
 * program's. A program that writes atlases under a file-size limit ignores
 * SIGXFSZ, as glyphloom-cli does, to have a write beyond it fail as an
 * error rather than end the process.
 *
 * Units: pixels; y grows downwards; pages' rows are top-down.
 *
 * Versions. GLYPHLOOM_VERSION_MAJOR is the soname's number
 * (libglyphloom.so.1). Within one major version functions and enumerators
 * are only added, and the structs this header declares only grow at their
 * end: the library allocates every struct it hands out and reads only the
 * fields of the version a caller was built against, so a program built
 * against 1.x runs on any later 1.y. A change that removes or changes
 * anything moves the major version and the soname.
 */
#ifndef GLYPHLOOM_GLYPHLOOM_H
#define GLYPHLOOM_GLYPHLOOM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLYPHLOOM_VERSION_MAJOR 1
#define GLYPHLOOM_VERSION_MINOR 1
#define GLYPHLOOM_VERSION_PATCH 0
/* MAJOR * 10000 + MINOR * 100 + PATCH, as glyphloom_version_number gives it. */
#define GLYPHLOOM_VERSION_NUMBER 10100
#define GLYPHLOOM_VERSION_STRING "1.1.0"

#if defined(_WIN32) && defined(GLYPHLOOM_BUILDING)
#define GLYPHLOOM_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(GLYPHLOOM_STATIC)
#define GLYPHLOOM_API __declspec(dllimport)
#elif defined(__GNUC__)
#define GLYPHLOOM_API __attribute__((visibility("default")))
#else
#define GLYPHLOOM_API
#endif

/* The library's version, which may be newer than the header's. */
GLYPHLOOM_API const char* glyphloom_version(void);
GLYPHLOOM_API int glyphloom_version_number(void);

typedef enum glyphloom_status {
  GLYPHLOOM_OK = 0,
  GLYPHLOOM_INVALID_ARGUMENT = 1, /* a NULL handle, an index out of range, an unknown form */
  GLYPHLOOM_BAD_SETTINGS = 2,     /* a key or value, or settings together, that make no atlas */
  GLYPHLOOM_CANNOT_DRAW = 3,      /* the font cannot be used or the atlas not drawn */
  GLYPHLOOM_CANNOT_WRITE = 4,     /* a file could not be written; the old set is whole */
  GLYPHLOOM_OUTPUT_EXISTS = 5,    /* an output exists and "force" is not set */
  GLYPHLOOM_STRICT_REFUSED = 6,   /* "strict": a face stood in or glyphs are missing */
  GLYPHLOOM_CANCELLED = 7,        /* glyphloom_cancel ended the build */
  GLYPHLOOM_OUT_OF_MEMORY = 8
} glyphloom_status;

typedef struct glyphloom_error {
  glyphloom_status code;
  /* The manifest key of the setting at fault ("pixels"), "" for none. */
  const char* setting;
  /* Where in a manifest the setting was read: its path ("" for none) and
   * line and column, from 1 (0 for none). */
  const char* file;
  int line;
  int column;
  /* One line that says what is wrong and what to give instead, in the
   * command line's words. */
  const char* message;
} glyphloom_error;

GLYPHLOOM_API void glyphloom_error_free(glyphloom_error* error);

/* ---- Settings ------------------------------------------------------- */

typedef struct glyphloom_settings glyphloom_settings;

/* Settings at their defaults: a grid atlas of the start-up face, as a bare
 * manifest atlas has. NULL when the memory runs out. */
GLYPHLOOM_API glyphloom_settings* glyphloom_settings_new(void);
GLYPHLOOM_API void glyphloom_settings_free(glyphloom_settings* settings);
GLYPHLOOM_API glyphloom_settings* glyphloom_settings_copy(const glyphloom_settings* settings);

/* Sets one setting by its manifest key ("font-file", "pixels", "pack",
 * "field", "ranges") from its text as the command line takes it: "true" or
 * "false" for a switch, digits for a number. A key that repeats (ranges,
 * chars, fallback) adds a value each call. A relative path is relative to
 * the working folder. GLYPHLOOM_BAD_SETTINGS naming the key for an unknown
 * key or a value that will not do; the settings are then as they were. */
GLYPHLOOM_API glyphloom_status glyphloom_settings_set(glyphloom_settings* settings, const char* key,
                                                      const char* value, glyphloom_error** error);

/* How many atlases the manifest at `path` holds, read and checked whole as
 * `glyphloom-cli build` reads it. */
GLYPHLOOM_API glyphloom_status glyphloom_manifest_count(const char* path, size_t* count,
                                                        glyphloom_error** error);
/* The settings of atlas `index` (from 0, in the manifest's order) of the
 * manifest at `path`: its [defaults] and its [[atlas]] table; relative
 * paths are relative to the manifest's folder. */
GLYPHLOOM_API glyphloom_status glyphloom_manifest_settings(const char* path, size_t index,
                                                           glyphloom_settings** settings,
                                                           glyphloom_error** error);

/* ---- Contexts and builds -------------------------------------------- */

typedef struct glyphloom_context glyphloom_context;
typedef struct glyphloom_atlas glyphloom_atlas;

/* NULL when the memory runs out. */
GLYPHLOOM_API glyphloom_context* glyphloom_context_new(void);
/* Not while a build on it runs. */
GLYPHLOOM_API void glyphloom_context_free(glyphloom_context* context);

/* Called from the building thread as the build goes: the stage's name
 * ("font", "kerning", "glyphs", "packing", "pages", "writing"), and `done`
 * of its `total` items (0 of 0 as a stage begins). */
typedef void (*glyphloom_progress_fn)(void* user, const char* stage, size_t done, size_t total);
/* NULL for none. Applies to the builds that start after it. */
GLYPHLOOM_API void glyphloom_context_set_progress(glyphloom_context* context,
                                                  glyphloom_progress_fn progress, void* user);

/* Ends the context's running build at its next step with
 * GLYPHLOOM_CANCELLED (a set being written is written whole); a build
 * started afterwards runs. Any thread. */
GLYPHLOOM_API void glyphloom_cancel(glyphloom_context* context);

/* Builds the atlas of `settings` in memory: no file is written, whatever
 * "output" says, but the page and descriptor names are those of "output"
 * (default: the name glyphloom-cli would choose). */
GLYPHLOOM_API glyphloom_status glyphloom_build(glyphloom_context* context,
                                               const glyphloom_settings* settings,
                                               glyphloom_atlas** atlas, glyphloom_error** error);

/* Builds the atlas and writes its files as glyphloom-cli does: every file
 * beside its name first, then renamed over it together, the descriptor
 * last, so that a failure leaves the old set whole. `atlas` may be NULL. */
GLYPHLOOM_API glyphloom_status glyphloom_write(glyphloom_context* context,
                                               const glyphloom_settings* settings,
                                               glyphloom_atlas** atlas, glyphloom_error** error);

GLYPHLOOM_API void glyphloom_atlas_free(glyphloom_atlas* atlas);

/* ---- What a built atlas holds --------------------------------------- */

typedef enum glyphloom_pixel_format {
  GLYPHLOOM_GREY = 1, /* one byte a pixel */
  GLYPHLOOM_RGB = 3,  /* red, green, blue */
  GLYPHLOOM_RGBA = 4  /* red, green, blue, straight alpha */
} glyphloom_pixel_format;

/* A page as a PNG reader gets it from the page file (a palette page as
 * RGBA). The channels hold what the descriptor's channel fields say. */
typedef struct glyphloom_page {
  int width, height;
  glyphloom_pixel_format format; /* its value is also the bytes a pixel */
  size_t stride;                 /* bytes from one row to the next */
  const uint8_t* pixels;         /* owned by the atlas */
  const char* file;              /* the page file's name in the descriptor */
} glyphloom_page;

typedef struct glyphloom_face {
  const char* family;
  const char* style;
  const char* file; /* the font file drawn from */
  int index;        /* the face's index in it */
  int substituted;  /* 1: a face stood in for the one asked for */
} glyphloom_face;

/* The descriptor's common facts. */
typedef struct glyphloom_info {
  const char* face; /* the face name the descriptor gives */
  int size;         /* the em height in pixels */
  int bold, italic;
  int line_height, base; /* pixels from the line's top to the next line's, to the baseline */
  int scale_w, scale_h;  /* a page's size */
  int pages;
  int packed;                                      /* 1: each char in one channel of its page */
  int alpha_chnl, red_chnl, green_chnl, blue_chnl; /* BMFont's channel codes */
  int padding_up, padding_right, padding_down, padding_left;
  int spacing_h, spacing_v;
  int outline;
  int distance_range;     /* 0: coverage, not a distance field */
  const char* field_type; /* "sdf", "psdf", "msdf", "mtsdf" when distance_range > 0 */
  size_t chars, kernings, faces;
} glyphloom_info;

/* A char: its glyph's box on its page and where it is drawn from the pen. */
typedef struct glyphloom_char {
  uint32_t id; /* the Unicode character, or the byte when the ids are bytes */
  int x, y, width, height;
  int x_offset, y_offset; /* from the pen and the line's top to the box */
  int x_advance;
  int page;
  int chnl; /* BMFont's channel bits: 1 blue, 2 green, 4 red, 8 alpha, 15 all */
  int face; /* the face it was drawn from (glyphloom_atlas_face), -1 for none known */
} glyphloom_char;

/* Added to the advance of `first` when `second` follows it. */
typedef struct glyphloom_kerning {
  uint32_t first, second;
  int amount;
} glyphloom_kerning;

GLYPHLOOM_API glyphloom_status glyphloom_atlas_info(const glyphloom_atlas* atlas,
                                                    glyphloom_info* info);
GLYPHLOOM_API glyphloom_status glyphloom_atlas_page(const glyphloom_atlas* atlas, size_t index,
                                                    glyphloom_page* page);
GLYPHLOOM_API glyphloom_status glyphloom_atlas_char(const glyphloom_atlas* atlas, size_t index,
                                                    glyphloom_char* c);
GLYPHLOOM_API glyphloom_status glyphloom_atlas_kerning(const glyphloom_atlas* atlas, size_t index,
                                                       glyphloom_kerning* kerning);
GLYPHLOOM_API glyphloom_status glyphloom_atlas_face(const glyphloom_atlas* atlas, size_t index,
                                                    glyphloom_face* face);

/* The descriptor in a form of "fnt" ("text", "xml", "binary", "json") as
 * glyphloom-cli writes it for an output named `name` (NULL: the atlas's
 * own): its page names follow `name`. *bytes stays valid until the atlas is
 * freed. */
GLYPHLOOM_API glyphloom_status glyphloom_atlas_descriptor(const glyphloom_atlas* atlas,
                                                          const char* form, const char* name,
                                                          const uint8_t** bytes, size_t* size,
                                                          glyphloom_error** error);

/* ---- Atlases that grow while the program runs (since 1.1) ----------- */

/* A packed atlas of `settings` that starts empty and grows: characters are
 * asked for at any time, drawn on worker threads, and placed where they
 * stay while they are held. A glyph's pixels, box, offsets and advance are
 * those the offline build of the same settings gives it; pages have the
 * settings' "width" and "height" (else "max-size" up to 1024) and hold each
 * glyph in all channels ("pack-channels" is refused).
 *
 * Places. A glyph never moves while it is here. When no page has room a
 * page is opened, up to `max_pages`; then the glyphs least recently asked
 * for (by the frame counter glyphloom_dynamic_frame advances; never one
 * asked for in the current frame) are evicted and their room reused.
 *
 * Threads. glyphloom_dynamic_request and _frame may be called from any
 * thread and wait for no drawing. _poll, _page, _snapshot and _warm_start
 * are the render thread's: one thread at a time. */
typedef struct glyphloom_dynamic glyphloom_dynamic;

/* `max_pages` from 1; `threads` the workers, 0: the settings' "jobs" up to
 * 4. GLYPHLOOM_BAD_SETTINGS, GLYPHLOOM_CANNOT_DRAW as glyphloom_build. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_new(const glyphloom_settings* settings,
                                                     int max_pages, int threads,
                                                     glyphloom_dynamic** dynamic,
                                                     glyphloom_error** error);
/* Waits for the glyphs being drawn; pages and polls end with it. */
GLYPHLOOM_API void glyphloom_dynamic_free(glyphloom_dynamic* dynamic);

/* A glyph asked for by its number in face `face` of the atlas's list (0:
 * the main face, then the fallbacks, as glyphloom_atlas_face numbers them),
 * as shaped text gives glyphs: an id of its own beside the characters',
 * which its char in a poll and in a snapshot carries. Glyph numbers are
 * not kerned. */
#define GLYPHLOOM_GLYPH_ID(face, glyph) \
  (0x80000000u | ((uint32_t)(face)&0x7FFFu) << 16 | ((uint32_t)(glyph)&0xFFFFu))

/* Asks for `count` Unicode characters or GLYPHLOOM_GLYPH_ID glyphs: those
 * not here are queued, those here are marked used in the current frame. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_request(glyphloom_dynamic* dynamic,
                                                         const uint32_t* chars, size_t count);
/* The same for the characters of `size` bytes of UTF-8 text. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_request_utf8(glyphloom_dynamic* dynamic,
                                                              const char* text, size_t size,
                                                              glyphloom_error** error);
/* The next frame. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_frame(glyphloom_dynamic* dynamic);

/* A rectangle of a page that changed: `pixels` points at its top-left
 * pixel, rows `stride` bytes apart, for a texture sub-upload. */
typedef struct glyphloom_dirty {
  int page;
  int x, y, width, height;
  size_t stride;
  const uint8_t* pixels;
} glyphloom_dirty;

/* A character that could not be drawn or placed; the atlas goes on. */
typedef struct glyphloom_failure {
  uint32_t id;
  const char* message;
} glyphloom_failure;

/* What changed since the last poll. The glyphs evicted come after those
 * made ready (a char in both left last). Valid until the next poll. */
typedef struct glyphloom_poll {
  const glyphloom_char* ready; /* chnl 15; a blank glyph has no box */
  size_t ready_count;
  const uint32_t* evicted;
  size_t evicted_count;
  const glyphloom_failure* failed;
  size_t failed_count;
  const glyphloom_dirty* dirty;
  size_t dirty_count;
  int pages; /* pages so far, each scale_w x scale_h */
  int scale_w, scale_h;
  glyphloom_pixel_format format; /* of every page */
  size_t waiting;                /* asked for, neither ready nor failed yet */
} glyphloom_poll;

/* Pastes the glyphs drawn since the last poll onto their pages and says
 * what changed; never waits for drawing. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_poll(glyphloom_dynamic* dynamic,
                                                      const glyphloom_poll** poll);
/* A whole page; its pixels change only in a poll. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_page(glyphloom_dynamic* dynamic, size_t index,
                                                      glyphloom_page* page);
/* The char `id` when it is here (polled), else GLYPHLOOM_INVALID_ARGUMENT. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_char(glyphloom_dynamic* dynamic, uint32_t id,
                                                      glyphloom_char* c);
/* The em height, line height and baseline, as glyphloom_info gives them. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_metrics(glyphloom_dynamic* dynamic, int* size,
                                                         int* line_height, int* base);
/* The kerning of `first` followed by `second`, both here: the offline
 * build's amount (0 for two of different faces, or an unkerned pair).
 * GLYPHLOOM_INVALID_ARGUMENT when either is not here. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_kerning(glyphloom_dynamic* dynamic, uint32_t first,
                                                         uint32_t second, int* amount,
                                                         glyphloom_error** error);
/* A glyph that glyphloom_dynamic_compact moved, with its pixels. */
typedef struct glyphloom_move {
  uint32_t id;
  int from_page, from_x, from_y;
  int page, x, y;
} glyphloom_move;

/* Packs the glyphs anew onto as few pages as hold them, for an engine that
 * can upload whole pages again (the next poll marks every page dirty, and
 * gives the new number of pages); the chars polled before that moved are
 * listed in *moves (valid until the next compaction). Nothing moves when
 * the glyphs would not fit on the pages there are. Render thread. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_compact(glyphloom_dynamic* dynamic,
                                                         const glyphloom_move** moves,
                                                         size_t* count);

/* Writes the polled glyphs as an offline set named after `output` as
 * glyphloom_write names a packed one (pages, then the descriptor in the
 * settings' "fnt" form, renamed together), with its kerning when the
 * settings ask for it. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_snapshot(glyphloom_dynamic* dynamic,
                                                          const char* output,
                                                          glyphloom_error** error);
/* Takes the chars of a built packed atlas of the same settings where they
 * are on its pages, as glyphs that are here (reported by the next poll),
 * so that a shipped atlas grows instead of starting empty. */
GLYPHLOOM_API glyphloom_status glyphloom_dynamic_warm_start(glyphloom_dynamic* dynamic,
                                                            const glyphloom_atlas* atlas,
                                                            glyphloom_error** error);
/* ---- Text laid out over an atlas ------------------------------------ */

/* A packed atlas lays text out as HarfBuzz shapes it over the atlas's own
 * faces, at its size, with the features and language of its settings
 * ("features", "language"): each line's runs of one script in their
 * direction, put in visual order; with a width above 0, lines are broken
 * after the last space within it (a right-to-left paragraph's lines end at
 * the width); a line feed starts a paragraph. Every glyph the atlas holds
 * (by its characters, its texts or glyph ids) is drawn from its box; a
 * glyph it lacks is not drawn, and its character's byte is reported. */
typedef struct glyphloom_text_layout glyphloom_text_layout;

typedef struct glyphloom_quad {
  int page;
  int chnl;                                /* BMFont's channel bits of the box */
  int src_x, src_y, src_width, src_height; /* the glyph's box on its page */
  int dst_x, dst_y, dst_width, dst_height; /* where it goes, from the first line's top-left */
  int face;                                /* glyphloom_atlas_face's index */
  uint32_t glyph;                          /* the glyph's id in that face */
  size_t offset;                           /* the byte of the text its character starts at */
} glyphloom_quad;

typedef struct glyphloom_layout_info {
  size_t quads;   /* glyphs drawn */
  size_t missing; /* characters whose glyph the atlas lacks */
  int lines;
  int line_height;
} glyphloom_layout_info;

/* `text`: UTF-8, `length` bytes. GLYPHLOOM_INVALID_ARGUMENT for a grid
 * atlas or text that is not UTF-8; GLYPHLOOM_CANNOT_DRAW when the faces
 * cannot be opened again or HarfBuzz cannot be loaded. */
GLYPHLOOM_API glyphloom_status glyphloom_layout(const glyphloom_atlas* atlas, const char* text,
                                                size_t length, int width,
                                                glyphloom_text_layout** layout,
                                                glyphloom_error** error);
GLYPHLOOM_API void glyphloom_text_layout_free(glyphloom_text_layout* layout);
GLYPHLOOM_API glyphloom_status glyphloom_text_layout_info(const glyphloom_text_layout* layout,
                                                          glyphloom_layout_info* info);
GLYPHLOOM_API glyphloom_status glyphloom_text_layout_quad(const glyphloom_text_layout* layout,
                                                          size_t index, glyphloom_quad* quad);
/* The byte offset in the text of the index-th character without a glyph. */
GLYPHLOOM_API glyphloom_status glyphloom_text_layout_missing(const glyphloom_text_layout* layout,
                                                             size_t index, size_t* offset);

#ifdef __cplusplus
}
#endif

#endif
