// The C API's atlases that grow while the program runs, over TDynamicAtlas.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "build/DynamicAtlas.h"
#include "capi/Handles.h"
#include "text/CharacterSet.h"

using namespace capi;

// What the C caller holds: the atlas, and the storage behind the pointers that poll and compact
// hand out. Those pointers stay good only until the list is filled again or the handle is freed,
// so a list must be read before the next call that refills it. PollLock covers the filling, not
// the caller's reading.
struct glyphloom_dynamic {
  std::unique_ptr<TDynamicAtlas> Atlas;
  // The last poll's lists, kept until the next.
  std::mutex PollLock;
  // Points into the lists below, so it is rebuilt in full after they have been filled.
  glyphloom_poll Poll{};
  std::vector<glyphloom_char> Ready;
  std::vector<std::uint32_t> Evicted;
  // Owns the texts that the entries of Failed point at.
  std::vector<std::string> Messages;
  std::vector<glyphloom_failure> Failed;
  std::vector<glyphloom_dirty> Dirty;
  // Kept apart from the poll's lists, so a poll does not disturb the moves of a compaction.
  std::vector<glyphloom_move> Moves;  // the last compaction's
};

namespace {

glyphloom_char CharOf(const TDynamicGlyph& g) {
  glyphloom_char c{};
  c.id = g.Code;
  c.x = g.X;
  c.y = g.Y;
  c.width = g.Width;
  c.height = g.Height;
  c.x_offset = g.XOffset;
  c.y_offset = g.YOffset;
  c.x_advance = g.Advance;
  c.page = g.Page;
  c.chnl = 15;
  c.face = g.Face;
  return c;
}

}  // namespace

extern "C" {

glyphloom_status glyphloom_dynamic_new(const glyphloom_settings* settings, int max_pages,
                                       int threads, glyphloom_dynamic** dynamic,
                                       glyphloom_error** error) {
  // Cleared before any check, so the caller finds NULL after every failure, not an old pointer.
  if (dynamic != nullptr) *dynamic = nullptr;
  if (settings == nullptr || dynamic == nullptr) {
    return Invalid(error, "glyphloom_dynamic_new: the settings or dynamic is NULL");
  }
  // A thread count of 0 is accepted and handed on to the atlas; only negative counts are refused.
  if (max_pages < 1 || threads < 0) {
    return Invalid(error, "glyphloom_dynamic_new: max_pages is " + std::to_string(max_pages) +
                              " and threads " + std::to_string(threads) +
                              "; give max_pages from 1 and threads from 0");
  }
  return Guarded(error, [&] {
    // Owned here until release(), so an exception from the atlas's constructor frees the half-made
    // handle and no pointer reaches the caller.
    auto made = std::make_unique<glyphloom_dynamic>();
    try {
      made->Atlas = std::make_unique<TDynamicAtlas>(settings->Checked(), max_pages, threads);
    } catch (const EBuildFailure& e) {
      Report(error, GLYPHLOOM_CANNOT_DRAW, e.Message);
      return GLYPHLOOM_CANNOT_DRAW;
    }
    *dynamic = made.release();
    return GLYPHLOOM_OK;
  });
}

// NULL is allowed, as delete ignores it. The lists of the last poll and compaction go with the
// handle.
void glyphloom_dynamic_free(glyphloom_dynamic* dynamic) {
  delete dynamic;
}

glyphloom_status glyphloom_dynamic_request(glyphloom_dynamic* dynamic, const uint32_t* chars,
                                           size_t count) {
  // NULL with a count of 0 is an empty request, not an error.
  if (dynamic == nullptr || (chars == nullptr && count > 0)) return GLYPHLOOM_INVALID_ARGUMENT;
  return Guarded(nullptr, [&] {
    std::vector<char32_t> codes(chars, chars + count);
    dynamic->Atlas->Request(codes);
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_request_utf8(glyphloom_dynamic* dynamic, const char* text,
                                                size_t size, glyphloom_error** error) {
  if (dynamic == nullptr || (text == nullptr && size > 0)) {
    return Invalid(error, "glyphloom_dynamic_request_utf8: the atlas or the text is NULL");
  }
  // The whole text is decoded before anything is requested, so malformed text adds none of its
  // characters.
  return Guarded(error, [&] {
    std::u32string codes;
    try {
      codes = DecodeUtf8(std::string_view(text, size));
    } catch (const Exception& e) {
      return Invalid(error, e.Message);
    }
    // Line breaks need no glyph: "a\nb" asks for a and b. Only U+000A is dropped; a carriage
    // return is still requested.
    std::erase(codes, U'\n');
    dynamic->Atlas->Request(std::vector<char32_t>(codes.begin(), codes.end()));
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_frame(glyphloom_dynamic* dynamic) {
  if (dynamic == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  dynamic->Atlas->Frame();
  return GLYPHLOOM_OK;
}

// Takes one poll from the atlas and copies it into the handle's lists, as `got` ends with the call
// while the caller keeps the pointers. The order is fixed: fill a list first, take its address
// last, since a growing vector may move its elements.
glyphloom_status glyphloom_dynamic_poll(glyphloom_dynamic* dynamic, const glyphloom_poll** poll) {
  if (poll != nullptr) *poll = nullptr;
  if (dynamic == nullptr || poll == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  return Guarded(nullptr, [&] {
    const std::lock_guard<std::mutex> hold(dynamic->PollLock);
    TDynamicAtlas& atlas = *dynamic->Atlas;
    const TDynamicPoll got = atlas.Poll();
    dynamic->Ready.clear();
    for (const TDynamicGlyph& g : got.Ready) dynamic->Ready.push_back(CharOf(g));
    dynamic->Evicted.assign(got.Evicted.begin(), got.Evicted.end());
    dynamic->Messages.clear();
    dynamic->Failed.clear();
    // All messages are stored before the next loop takes their c_str(): a later push_back could
    // move the strings and leave earlier pointers dangling.
    for (const TDynamicFailure& f : got.Failed) dynamic->Messages.push_back(f.Message);
    for (std::size_t i = 0; i < got.Failed.size(); ++i) {
      dynamic->Failed.push_back({got.Failed[i].Code, dynamic->Messages[i].c_str()});
    }
    dynamic->Dirty.clear();
    // Bytes from one row to the next, with no padding: a page 256 wide at 4 bytes a pixel has a
    // stride of 1024.
    const std::size_t stride = static_cast<std::size_t>(atlas.PageWidth()) * atlas.PixelBytes();
    for (const TDirtyRect& r : got.Dirty) {
      const std::uint8_t* page = atlas.PagePixels(r.Page);
      // The pointer is to the rectangle's first pixel, not the page's. With that stride, X 10 and
      // Y 3 give 3 * 1024 + 10 * 4 = 3112 bytes into the page. Rows are still a whole page stride
      // apart, not the rectangle's width.
      dynamic->Dirty.push_back({r.Page, r.X, r.Y, r.Width, r.Height, stride,
                                page + static_cast<std::size_t>(r.Y) * stride +
                                    static_cast<std::size_t>(r.X) * atlas.PixelBytes()});
    }
    glyphloom_poll& p = dynamic->Poll;
    p = glyphloom_poll{};
    p.ready = dynamic->Ready.data();
    p.ready_count = dynamic->Ready.size();
    p.evicted = dynamic->Evicted.data();
    p.evicted_count = dynamic->Evicted.size();
    p.failed = dynamic->Failed.data();
    p.failed_count = dynamic->Failed.size();
    p.dirty = dynamic->Dirty.data();
    p.dirty_count = dynamic->Dirty.size();
    p.pages = got.Pages;
    p.scale_w = atlas.PageWidth();
    p.scale_h = atlas.PageHeight();
    // The bytes a pixel takes are cast straight to the format, so the enum's values must stay
    // equal to those sizes.
    p.format = static_cast<glyphloom_pixel_format>(atlas.PixelBytes());
    p.waiting = got.Waiting;
    *poll = &p;
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_page(glyphloom_dynamic* dynamic, size_t index,
                                        glyphloom_page* page) {
  if (dynamic == nullptr || page == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  const TDynamicAtlas& atlas = *dynamic->Atlas;
  // The atlas answers NULL for a page it does not have; this is checked before *page is written,
  // so a refused call leaves the caller's struct as it was.
  const std::uint8_t* pixels = atlas.PagePixels(static_cast<int>(index));
  if (pixels == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  *page = glyphloom_page{};
  page->width = atlas.PageWidth();
  page->height = atlas.PageHeight();
  page->format = static_cast<glyphloom_pixel_format>(atlas.PixelBytes());
  page->stride = static_cast<std::size_t>(atlas.PageWidth()) * atlas.PixelBytes();
  page->pixels = pixels;
  page->file = "";
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_dynamic_char(glyphloom_dynamic* dynamic, uint32_t id,
                                        glyphloom_char* c) {
  if (dynamic == nullptr || c == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  const std::optional<TDynamicGlyph> g = dynamic->Atlas->Find(id);
  // A character that is not found is answered by the status alone, and *c is not touched.
  if (!g) return GLYPHLOOM_INVALID_ARGUMENT;
  *c = CharOf(*g);
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_dynamic_metrics(glyphloom_dynamic* dynamic, int* size, int* line_height,
                                           int* base) {
  if (dynamic == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  const TDynamicAtlas& atlas = *dynamic->Atlas;
  // The font's Height carries the opposite sign: -32 is given out as 32. Each of the three outputs
  // may be NULL when the caller does not want it.
  if (size != nullptr) *size = -atlas.Font().Height;
  if (line_height != nullptr) *line_height = atlas.Metrics().LineHeight;
  if (base != nullptr) *base = atlas.Metrics().Ascent;
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_dynamic_kerning(glyphloom_dynamic* dynamic, uint32_t first,
                                           uint32_t second, int* amount, glyphloom_error** error) {
  if (amount != nullptr) *amount = 0;
  if (dynamic == nullptr || amount == nullptr) {
    return Invalid(error, "glyphloom_dynamic_kerning: the atlas or amount is NULL");
  }
  return Guarded(error, [&] {
    const std::optional<int> kerned = dynamic->Atlas->Kerning(first, second);
    // No value means that a character is not in the atlas, which is an error; a kerning of 0 is an
    // ordinary answer and returns OK.
    if (!kerned) {
      return Invalid(error, CodePointName(first) + " and " + CodePointName(second) +
                                " are not both in the atlas; request them and poll first");
    }
    *amount = *kerned;
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_compact(glyphloom_dynamic* dynamic, const glyphloom_move** moves,
                                           size_t* count) {
  if (moves != nullptr) *moves = nullptr;
  if (count != nullptr) *count = 0;
  if (dynamic == nullptr || moves == nullptr || count == nullptr) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  return Guarded(nullptr, [&] {
    // The same lock as in the poll, so a compaction and a poll made through this handle never
    // overlap.
    const std::lock_guard<std::mutex> hold(dynamic->PollLock);
    dynamic->Moves.clear();
    // Each entry pairs the glyph's old page and place with its new one, so the caller can correct
    // what it has already laid out.
    for (const TDynamicMove& m : dynamic->Atlas->Compact()) {
      dynamic->Moves.push_back({m.Code, m.FromPage, m.FromX, m.FromY, m.Page, m.X, m.Y});
    }
    *moves = dynamic->Moves.data();
    *count = dynamic->Moves.size();
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_snapshot(glyphloom_dynamic* dynamic, const char* output,
                                            glyphloom_error** error) {
  if (dynamic == nullptr || output == nullptr || *output == '\0') {
    return Invalid(error, "glyphloom_dynamic_snapshot: the atlas or the output is NULL or empty");
  }
  // The handlers are tried in order, so the general one must stay last. Field and settings errors
  // leave for Guarded, as what is thrown inside a handler is not caught by its neighbours; other
  // Exceptions are reported as a failure to write.
  return Guarded(error, [&] {
    try {
      dynamic->Atlas->Snapshot(output);
    } catch (const EFieldError& e) {
      throw FntUsageError(TFntForm::Text, e);
    } catch (const ESettingsError&) {
      throw;
    } catch (const Exception& e) {
      Report(error, GLYPHLOOM_CANNOT_WRITE, e.Message);
      return GLYPHLOOM_CANNOT_WRITE;
    }
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_dynamic_warm_start(glyphloom_dynamic* dynamic,
                                              const glyphloom_atlas* atlas,
                                              glyphloom_error** error) {
  if (dynamic == nullptr || atlas == nullptr) {
    return Invalid(error, "glyphloom_dynamic_warm_start: the dynamic atlas or the atlas is NULL");
  }
  // Checked before any page is gathered, so a grid leaves the dynamic atlas unchanged.
  if (atlas->Layout != TAtlasLayout::Packed) {
    return Invalid(error, "glyphloom_dynamic_warm_start: the atlas is a grid; give a packed one");
  }
  return Guarded(error, [&] {
    std::vector<TPagePixels> pages;
    for (const glyphloom_atlas::TPage& p : atlas->Pages) {
      // The format is passed as its number, the reverse of the cast from PixelBytes() made in the
      // poll.
      pages.push_back({p.Width, p.Height, static_cast<int>(p.Format), p.Pixels});
    }
    dynamic->Atlas->WarmStart(atlas->Contents, pages);
    return GLYPHLOOM_OK;
  });
}

}  // extern "C"
