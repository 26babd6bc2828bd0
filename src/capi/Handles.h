#pragma once
// What the C API's handles hold, and the guard that turns every exception
// into a status and an error, so that nothing thrown ever crosses into the
// caller: shared by the files of the C API.

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "build/BuildParts.h"
#include "build/Pipeline.h"
#include "glyphloom/glyphloom.h"
#include "pack/EngineGlyphs.h"
#include "platform/TextEngine.h"
#include "settings/Options.h"

struct glyphloom_settings {
  // Where the settings start: the defaults, or a manifest's atlas.
  TAtlasSettings Start;
  // The values set since, in order; a switch set false is no value.
  struct TEntry {
    const TOptionRow* Row;
    std::string Value;
  };
  std::vector<TEntry> Entries;

  // The settings as read so far, unchecked; ESettingsError as the rows refuse.
  TAtlasSettings Read() const {
    TOptionReader reader(Start);
    for (const TEntry& entry : Entries) reader.Set(*entry.Row, entry.Value);
    return reader.Options();
  }
  TAtlasSettings Checked() const {
    TOptionReader reader(Start);
    for (const TEntry& entry : Entries) reader.Set(*entry.Row, entry.Value);
    return std::move(reader).Finish();
  }
};

struct glyphloom_context {
  // The context's own faces and rasterised glyphs, reused by its builds and
  // shared with no other context.
  TFreeTypeEngine Engine;
  std::mutex Building;  // one build at a time on a context
  std::atomic<bool> Cancel{false};
  std::mutex ProgressLock;
  glyphloom_progress_fn Progress = nullptr;
  void* User = nullptr;
};

struct glyphloom_atlas {
  struct TPage {
    int Width = 0, Height = 0;
    glyphloom_pixel_format Format = GLYPHLOOM_RGBA;
    std::vector<std::uint8_t> Pixels;
  };
  TAtlasLayout Layout = TAtlasLayout::Packed;
  std::string Output;  // the name the files were named after
  bool Png = false;    // a grid atlas's descriptor names its PNG rather than its image
  std::vector<TPage> Pages;
  TAtlasContents Contents;
  // The descriptors asked for, by form and name: kept until the atlas ends,
  // so that the bytes handed out stay valid while other threads ask.
  mutable std::mutex DescriptorLock;
  mutable std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> Descriptors;
  // The faces opened again for layouts, when the first is asked for; one
  // layout at a time shapes with them.
  mutable std::mutex ShaperLock;
  // The faces are opened by an engine of the atlas's own: the context
  // that built it may be gone.
  mutable std::unique_ptr<TFreeTypeEngine> LayoutEngine;
  mutable std::unique_ptr<TEngineShaper> Shaper;
};

struct glyphloom_text_layout {
  std::vector<glyphloom_quad> Quads;
  std::vector<std::size_t> Missing;
  int Lines = 0, LineHeight = 0;
};

namespace capi {

inline char* CopyOf(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

inline void Report(glyphloom_error** error, glyphloom_status code, const std::string& message,
                   const std::string& setting = "", const std::string& file = "", int line = 0,
                   int column = 0) {
  if (error == nullptr) return;
  *error = nullptr;
  try {
    auto made = std::make_unique<glyphloom_error>();
    made->code = code;
    made->line = line;
    made->column = column;
    made->setting = CopyOf(setting);
    made->file = CopyOf(file);
    made->message = CopyOf(message);
    *error = made.release();
  } catch (const std::bad_alloc&) {
    // No error can be made: the status alone says what happened.
  }
}

// A setting's manifest key: its option without "--".
inline std::string KeyOf(TSettingId id) {
  return OptionName(id).substr(2);
}

// Runs `body`, which returns a status; any exception becomes the status
// and the error it stands for.
template <typename TBody>
glyphloom_status Guarded(glyphloom_error** error, TBody&& body) {
  if (error != nullptr) *error = nullptr;
  try {
    return body();
  } catch (const ESettingsError& e) {
    const TSettingsPlace place = e.Place.value_or(TSettingsPlace{});
    Report(error, GLYPHLOOM_BAD_SETTINGS, e.Message, e.Setting ? KeyOf(*e.Setting) : "", place.File,
           place.Line, place.Column);
    return GLYPHLOOM_BAD_SETTINGS;
  } catch (const std::bad_alloc&) {
    Report(error, GLYPHLOOM_OUT_OF_MEMORY, "Out of memory");
    return GLYPHLOOM_OUT_OF_MEMORY;
  } catch (const Exception& e) {
    Report(error, GLYPHLOOM_CANNOT_DRAW, e.Message);
    return GLYPHLOOM_CANNOT_DRAW;
  } catch (const std::exception& e) {
    Report(error, GLYPHLOOM_CANNOT_DRAW, e.what());
    return GLYPHLOOM_CANNOT_DRAW;
  } catch (...) {
    Report(error, GLYPHLOOM_CANNOT_DRAW, "The build failed");
    return GLYPHLOOM_CANNOT_DRAW;
  }
}

inline glyphloom_status Invalid(glyphloom_error** error, const std::string& what) {
  Report(error, GLYPHLOOM_INVALID_ARGUMENT, what);
  return GLYPHLOOM_INVALID_ARGUMENT;
}

}  // namespace capi
