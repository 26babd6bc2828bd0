/*
 * Keeps one list of function names and expands it twice, once here into the pointer fields of a
 * struct and once in HarfBuzzLibrary.cpp into the assignments that fill them, so the two cannot
 * drift apart. Callers take the filled table from HarfBuzz() and call through its fields.
 */
#pragma once
// The HarfBuzz functions the kerning pass and the shaping of text use,
// reached through one table (HarfBuzzLibrary.cpp), which holds the linked
// library's own functions.

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

// A function must be listed here before it can be called through the table. Each entry needs a
// real function, since its address is taken; a macro such as HB_TAG cannot stand here. Every line
// but the last ends in a backslash, or the list is cut short.
#define GLYPHLOOM_HB_FUNCTIONS(X)       \
  X(hb_blob_create)                     \
  X(hb_blob_destroy)                    \
  X(hb_blob_get_data)                   \
  X(hb_buffer_add_utf32)                \
  X(hb_buffer_clear_contents)           \
  X(hb_buffer_create)                   \
  X(hb_buffer_destroy)                  \
  X(hb_buffer_get_glyph_infos)          \
  X(hb_buffer_get_glyph_positions)      \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_set_direction)            \
  X(hb_buffer_set_language)             \
  X(hb_buffer_set_script)               \
  X(hb_face_create_for_tables)          \
  X(hb_face_destroy)                    \
  X(hb_face_reference_table)            \
  X(hb_feature_from_string)             \
  X(hb_font_create)                     \
  X(hb_font_destroy)                    \
  X(hb_font_get_nominal_glyph)          \
  X(hb_font_get_ppem)                   \
  X(hb_font_get_ptem)                   \
  X(hb_font_get_scale)                  \
  X(hb_font_get_var_coords_normalized)  \
  X(hb_font_set_ppem)                   \
  X(hb_font_set_ptem)                   \
  X(hb_font_set_scale)                  \
  X(hb_font_set_var_coords_normalized)  \
  X(hb_ft_font_create_referenced)       \
  X(hb_language_from_string)            \
  X(hb_ot_font_set_funcs)               \
  X(hb_ot_layout_collect_lookups)       \
  X(hb_ot_layout_lookup_collect_glyphs) \
  X(hb_script_get_horizontal_direction) \
  X(hb_set_add)                         \
  X(hb_set_add_range)                   \
  X(hb_set_create)                      \
  X(hb_set_destroy)                     \
  X(hb_set_has)                         \
  X(hb_set_next)                        \
  X(hb_shape)                           \
  X(hb_unicode_decompose)               \
  X(hb_unicode_funcs_get_default)       \
  X(hb_unicode_general_category)        \
  X(hb_unicode_script)

// A table made directly holds only null pointers; HarfBuzz() returns the filled one. The deleters
// in Kerning.cpp name the destroy fields as template arguments.
struct THarfBuzz {
// The field takes the function's own name, so the :: is needed to reach the global one: hb_set_has
// gives decltype(&::hb_set_has) hb_set_has = nullptr.
#define GLYPHLOOM_HB_POINTER(name) decltype(&::name) name = nullptr;
  GLYPHLOOM_HB_FUNCTIONS(GLYPHLOOM_HB_POINTER)
#undef GLYPHLOOM_HB_POINTER
};

// The library's functions; Exception when it cannot be loaded. Loaded once
// and kept for the rest of the run.
const THarfBuzz& HarfBuzz();
