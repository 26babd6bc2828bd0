// The C API of libglyphloom over the core: handles that own C++ values,
// and one guard that turns every exception into a status and an error, so
// that nothing thrown ever crosses into the caller.

#include "glyphloom/glyphloom.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build/BuildParts.h"
#include "build/PagePixels.h"
#include "build/Pipeline.h"
#include "capi/Handles.h"
#include "export/AtlasFiles.h"
#include "export/OutputFiles.h"
#include "pack/ShapedLayout.h"
#include "platform/TextEngine.h"
#include "settings/Manifest.h"
#include "settings/Options.h"
#include "text/CharacterSet.h"

namespace {

using namespace capi;

// The switch has no default, so that a compiler which checks switches over an enum can point at an
// outcome added later. The return after it serves a value outside the enum and falls back to the
// status Guarded gives unknown exceptions.
glyphloom_status StatusOf(TBuildOutcome outcome) {
  switch (outcome) {
    case TBuildOutcome::Built:
      return GLYPHLOOM_OK;
    case TBuildOutcome::BadSettings:
      return GLYPHLOOM_BAD_SETTINGS;
    case TBuildOutcome::CannotDraw:
      return GLYPHLOOM_CANNOT_DRAW;
    case TBuildOutcome::CannotWrite:
      return GLYPHLOOM_CANNOT_WRITE;
    case TBuildOutcome::OutputExists:
      return GLYPHLOOM_OUTPUT_EXISTS;
    case TBuildOutcome::StrictRefused:
      return GLYPHLOOM_STRICT_REFUSED;
    case TBuildOutcome::Cancelled:
      return GLYPHLOOM_CANCELLED;
  }
  return GLYPHLOOM_CANNOT_DRAW;
}

// A page as a PNG reader gets it from the page file the build writes.
glyphloom_atlas::TPage PixelsOf(const TPageImage& image) {
  TPagePixels pixels = PagePixelsOf(image);
  glyphloom_atlas::TPage page;
  page.Width = pixels.Width;
  page.Height = pixels.Height;
  // The cast holds only while the values of glyphloom_pixel_format equal the bytes a pixel takes.
  // glyphloom_atlas_page counts on the same rule when it multiplies the width by the format to get
  // the stride.
  page.Format = static_cast<glyphloom_pixel_format>(pixels.Bytes);
  page.Pixels = std::move(pixels.Pixels);
  return page;
}

// The build's events, for a context: progress to its callback, pages kept,
// the end when the context is cancelled.
class TContextEvents final : public TBuildEvents {
 public:
  // The callback and its user pointer are copied together under ProgressLock, so the build keeps
  // one matching pair to its end. A glyphloom_context_set_progress during a build takes effect
  // with a later one.
  TContextEvents(glyphloom_context& context, bool writes) : context_(context), writes_(writes) {
    const std::lock_guard<std::mutex> hold(context.ProgressLock);
    progress_ = context.Progress;
    user_ = context.User;
  }
  // A new stage is announced with 0 of 0, and its name is kept for the Progress calls that follow.
  // Only the pointer is kept, so the text StageName returns has to outlive the build.
  void Stage(TBuildStage stage) override {
    stage_ = StageName(stage);
    if (progress_) progress_(user_, stage_, 0, 0);
  }
  void Progress(std::size_t done, std::size_t total) override {
    if (progress_) progress_(user_, stage_, done, total);
  }
  // A second call replaces the pages of the first, so Images never mixes two sets. Build moves
  // them into the atlas once BuildAtlas has returned.
  void Pages(const std::vector<TPageImage>& pages) override {
    Images.clear();
    for (const TPageImage& page : pages) Images.push_back(PixelsOf(page));
  }
  // The flag is atomic, so glyphloom_cancel can set it from another thread while the build asks
  // here.
  bool Cancelled() override { return context_.Cancel.load(); }
  bool WritesFiles() override { return writes_; }

  std::vector<glyphloom_atlas::TPage> Images;

 private:
  glyphloom_context& context_;
  bool writes_;
  glyphloom_progress_fn progress_ = nullptr;
  void* user_ = nullptr;
  const char* stage_ = "";
};

// Both glyphloom_build and glyphloom_write come through here and differ only in the last argument,
// which reaches the pipeline through WritesFiles. Null arguments are refused before Guarded
// starts; inside it an exception becomes a status. The atlas is handed over at the very end, so a
// failure leaves the caller's pointer null.
glyphloom_status Build(glyphloom_context* context, const glyphloom_settings* settings,
                       glyphloom_atlas** atlas, glyphloom_error** error, bool writes) {
  if (atlas != nullptr) *atlas = nullptr;
  if (context == nullptr) return Invalid(error, "glyphloom_build: the context is NULL");
  if (settings == nullptr) return Invalid(error, "glyphloom_build: the settings are NULL");
  // A build that writes no files has only the atlas to show for its work, so there the pointer is
  // required; a writing build may do without it.
  if (atlas == nullptr && !writes) return Invalid(error, "glyphloom_build: atlas is NULL");
  return Guarded(error, [&] {
    // Checked runs before the lock is taken, so faulty settings are refused at once instead of
    // after another thread's build. From here on the build uses this copy and no longer reads the
    // handle.
    const TAtlasSettings options = settings->Checked();
    const std::lock_guard<std::mutex> hold(context->Building);
    // Cleared only with the lock held: a cancel that ended the previous build must not end this
    // one, and clearing it earlier could wipe out a cancel meant for a build still running.
    context->Cancel = false;
    TContextEvents events(*context, writes);
    TBuildRequest request = BuildRequestOf(options);
    // The request borrows the context's engine, so the lock on Building has to be held until
    // BuildAtlas returns.
    request.Engine = &context->Engine;
    TBuildResult result = BuildAtlas(request, events);
    // A build that fails without throwing comes back as an outcome, so its error is made here. The
    // setting is named by its manifest key when the result points to one, and is empty otherwise.
    if (result.Outcome != TBuildOutcome::Built) {
      const glyphloom_status status = StatusOf(result.Outcome);
      Report(error, status, result.Message, result.Setting ? KeyOf(*result.Setting) : "");
      return status;
    }
    // After glyphloom_write with a null atlas the files are the whole result, and the pages and
    // contents are dropped. Otherwise the unique_ptr owns the half-filled atlas until release, so
    // an exception in between frees it.
    if (atlas != nullptr) {
      auto made = std::make_unique<glyphloom_atlas>();
      made->Layout = options.Layout;
      made->Output = options.Output;
      made->Png = options.Png;
      made->Pages = std::move(events.Images);
      made->Contents = std::move(result.Contents);
      if (made->Output.empty()) {
        // The name the build chose: the grid's image, the packed descriptor
        // after the pages.
        const std::size_t at =
            options.Layout == TAtlasLayout::Grid ? 0 : made->Contents.Descriptor.Pages.size();
        // For a packed atlas of 3 pages, outputs 0 to 2 are the pages and index 3 is the
        // descriptor. If the list is too short, the name stays empty.
        if (at < result.Outputs.size()) made->Output = result.Outputs[at];
      }
      *atlas = made.release();
    }
    return GLYPHLOOM_OK;
  });
}

// The match is exact and minds case: "XML" gives nothing, and so does null. The caller turns an
// empty result into an invalid argument.
std::optional<TFntForm> FormNamed(const char* form) {
  if (form == nullptr) return std::nullopt;
  const std::string name = form;
  if (name == "text") return TFntForm::Text;
  if (name == "xml") return TFntForm::Xml;
  if (name == "binary") return TFntForm::Binary;
  if (name == "json") return TFntForm::Json;
  return std::nullopt;
}

// The page names a descriptor of `atlas` names for an output called `name`.
std::vector<std::string> PageNamesFor(const glyphloom_atlas& atlas, const std::string& name,
                                      TFntForm form) {
  // A grid has a single image, so the list has one name. BaseName cuts off the folders here and
  // for packed pages, so the descriptor carries bare file names.
  if (atlas.Layout == TAtlasLayout::Grid) {
    const std::string image = ImageFileName(name);
    return {BaseName(atlas.Png ? SiblingFileName(image, ".png") : image)};
  }
  // Takes off at most one known extension, so that the page names grow from the bare name:
  // "out/ui.fnt" becomes "out/ui", and "ui.json.fnt" becomes "ui.json" because the loop stops at
  // the first match. A name that is nothing but ".fnt" is kept, since it must be longer than the
  // extension.
  std::string base = name;
  for (const char* extension : {".fnt", ".json", ".png"}) {
    if (base.size() > std::strlen(extension) && base.ends_with(extension)) {
      base.resize(base.size() - std::strlen(extension));
      break;
    }
  }
  const int pages = static_cast<int>(atlas.Contents.Descriptor.Pages.size());
  std::vector<std::string> names;
  for (const std::string& page : PackedFileNames(base, pages, IsJsonForm(form)).Pages) {
    names.push_back(BaseName(page));
  }
  return names;
}

}  // namespace

extern "C" {

const char* glyphloom_version(void) {
  return GLYPHLOOM_VERSION_STRING;
}

int glyphloom_version_number(void) {
  return GLYPHLOOM_VERSION_NUMBER;
}

// Takes back an error that Report made. The three strings are separate new[] arrays from CopyOf,
// so they need delete[] and must go before the struct that points to them.
void glyphloom_error_free(glyphloom_error* error) {
  if (error == nullptr) return;
  delete[] error->setting;
  delete[] error->file;
  delete[] error->message;
  delete error;
}

// Begins with the default settings and no entries. With nothrow, a failed allocation of the handle
// gives null, as this function has no error to fill.
glyphloom_settings* glyphloom_settings_new(void) {
  return new (std::nothrow) glyphloom_settings();
}

void glyphloom_settings_free(glyphloom_settings* settings) {
  delete settings;
}

// The copy has its own Start and Entries, so a later set on one handle leaves the other alone. The
// Row pointers inside the entries are shared, since they refer to the rows FindOption hands out.
glyphloom_settings* glyphloom_settings_copy(const glyphloom_settings* settings) {
  if (settings == nullptr) return nullptr;
  try {
    return new glyphloom_settings(*settings);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Works as a transaction: the change is made on a copy of the entries, the copy is read through as
// a trial, and only a trial that succeeds replaces the handle's entries. After a refusal the
// settings are as they were.
glyphloom_status glyphloom_settings_set(glyphloom_settings* settings, const char* key,
                                        const char* value, glyphloom_error** error) {
  if (settings == nullptr) return Invalid(error, "glyphloom_settings_set: the settings are NULL");
  if (key == nullptr || value == nullptr) {
    return Invalid(error, "glyphloom_settings_set: the key or the value is NULL");
  }
  const std::string name = key;
  return Guarded(error, [&] {
    const TOptionRow* row = FindOption(name);
    // Keys are spelled as in a manifest, so one with a leading dash is refused even if FindOption
    // knows it.
    if (row == nullptr || name.starts_with("-")) {
      Report(error, GLYPHLOOM_BAD_SETTINGS, "unknown setting \"" + name + "\"", name);
      return GLYPHLOOM_BAD_SETTINGS;
    }
    std::vector<glyphloom_settings::TEntry> entries = settings->Entries;
    // A switch is stored by presence. Its earlier entry is removed first, so setting true twice
    // leaves one entry, with an empty value, and false leaves none.
    if (row->KindOfValue() == TOptionKind::Switch) {
      const std::string text = value;
      if (text != "true" && text != "false") {
        Report(error, GLYPHLOOM_BAD_SETTINGS,
               name + ": '" + text + "' is not a boolean; give true or false", name);
        return GLYPHLOOM_BAD_SETTINGS;
      }
      std::erase_if(entries, [&](const auto& e) { return e.Row == row; });
      if (text == "true") entries.push_back({row, ""});
    } else {
      // A row that repeats gathers its values in the order of the calls, so two sets leave two
      // entries. For other rows the new value replaces the old one and goes to the end of the
      // list.
      if (!row->Repeats) std::erase_if(entries, [&](const auto& e) { return e.Row == row; });
      entries.push_back({row, value});
    }
    glyphloom_settings trial{settings->Start, std::move(entries)};
    try {
      // Read is called for its exceptions alone, and its result is dropped. It replays the entries
      // over Start but leaves out Finish, which Checked runs when a build starts.
      trial.Read();
    } catch (const ESettingsError& e) {
      // Caught here and not left to Guarded, so that the error names the key the caller has just
      // set.
      Report(error, GLYPHLOOM_BAD_SETTINGS, e.Message, name);
      return GLYPHLOOM_BAD_SETTINGS;
    }
    settings->Entries = std::move(trial.Entries);
    return GLYPHLOOM_OK;
  });
}

glyphloom_status glyphloom_manifest_count(const char* path, size_t* count,
                                          glyphloom_error** error) {
  if (path == nullptr || count == nullptr) {
    return Invalid(error, "glyphloom_manifest_count: the path or the count is NULL");
  }
  // The whole manifest is read for the count, so a faulty one already fails here. The caller's
  // count is written only on success.
  return Guarded(error, [&] {
    *count = ReadManifest(path).Atlases.size();
    return GLYPHLOOM_OK;
  });
}

// Makes a settings handle from one atlas of the manifest. The index runs from 0 in the order of
// ReadManifest's list.
glyphloom_status glyphloom_manifest_settings(const char* path, size_t index,
                                             glyphloom_settings** settings,
                                             glyphloom_error** error) {
  if (settings != nullptr) *settings = nullptr;
  if (path == nullptr || settings == nullptr) {
    return Invalid(error, "glyphloom_manifest_settings: the path or the settings are NULL");
  }
  return Guarded(error, [&] {
    // The file is read anew at each call, so the index is checked against what it holds now, not
    // against an earlier count. With 2 atlases, 0 and 1 are valid and 2 is refused.
    TManifest manifest = ReadManifest(path);
    if (index >= manifest.Atlases.size()) {
      return Invalid(error, std::string(path) + " holds " +
                                std::to_string(manifest.Atlases.size()) + " atlas(es); index " +
                                std::to_string(index) + " is beyond them");
    }
    auto made = std::make_unique<glyphloom_settings>();
    // The atlas's options become Start and the entries stay empty, so values set later are laid
    // over the manifest's.
    made->Start = std::move(manifest.Atlases[index].Options);
    *settings = made.release();
    return GLYPHLOOM_OK;
  });
}

glyphloom_context* glyphloom_context_new(void) {
  try {
    return new glyphloom_context();
  } catch (...) {
    // No memory, or no FreeType library to be had.
    return nullptr;
  }
}

// Atlases built on the context may outlive it, as they own their pages and shape text with an
// engine of their own. No build may still be running on it.
void glyphloom_context_free(glyphloom_context* context) {
  delete context;
}

void glyphloom_context_set_progress(glyphloom_context* context, glyphloom_progress_fn progress,
                                    void* user) {
  if (context == nullptr) return;
  // The lock makes the callback and its pointer change as a pair; without it, a build starting at
  // that moment could take the new function with the old pointer.
  const std::lock_guard<std::mutex> hold(context->ProgressLock);
  context->Progress = progress;
  context->User = user;
}

// Takes no lock, so it need not wait for the build that holds Building. The build sees the flag
// when it next asks Cancelled.
void glyphloom_cancel(glyphloom_context* context) {
  if (context != nullptr) context->Cancel = true;
}

glyphloom_status glyphloom_build(glyphloom_context* context, const glyphloom_settings* settings,
                                 glyphloom_atlas** atlas, glyphloom_error** error) {
  return Build(context, settings, atlas, error, false);
}

glyphloom_status glyphloom_write(glyphloom_context* context, const glyphloom_settings* settings,
                                 glyphloom_atlas** atlas, glyphloom_error** error) {
  return Build(context, settings, atlas, error, true);
}

void glyphloom_atlas_free(glyphloom_atlas* atlas) {
  delete atlas;
}

// The face and field_type strings point into the atlas, so they are valid until
// glyphloom_atlas_free. With no error to fill, a bad argument is told by the status alone.
glyphloom_status glyphloom_atlas_info(const glyphloom_atlas* atlas, glyphloom_info* info) {
  if (atlas == nullptr || info == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  const TBMFont& d = atlas->Contents.Descriptor;
  *info = glyphloom_info{};
  info->face = d.Face.c_str();
  info->size = d.Size;
  info->bold = d.Bold;
  info->italic = d.Italic;
  info->line_height = d.LineHeight;
  info->base = d.Base;
  info->scale_w = d.ScaleW;
  info->scale_h = d.ScaleH;
  // Counts the pages whose pixels are kept, the list glyphloom_atlas_page indexes, rather than the
  // descriptor's page names.
  info->pages = static_cast<int>(atlas->Pages.size());
  info->packed = d.Packed;
  info->alpha_chnl = d.AlphaChnl;
  info->red_chnl = d.RedChnl;
  info->green_chnl = d.GreenChnl;
  info->blue_chnl = d.BlueChnl;
  // The descriptor keeps its padding clockwise from the top: up, right, down, left.
  info->padding_up = d.Padding[0];
  info->padding_right = d.Padding[1];
  info->padding_down = d.Padding[2];
  info->padding_left = d.Padding[3];
  info->spacing_h = d.SpacingH;
  info->spacing_v = d.SpacingV;
  info->outline = d.Outline;
  info->distance_range = d.DistanceRange;
  info->field_type = d.FieldType.c_str();
  info->chars = d.Chars.size();
  info->kernings = d.Kernings.size();
  info->faces = atlas->Contents.Faces.size();
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_atlas_page(const glyphloom_atlas* atlas, size_t index,
                                      glyphloom_page* page) {
  if (atlas == nullptr || page == nullptr || index >= atlas->Pages.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  const glyphloom_atlas::TPage& p = atlas->Pages[index];
  *page = glyphloom_page{};
  page->width = p.Width;
  page->height = p.Height;
  page->format = p.Format;
  // A page 256 wide at 4 bytes a pixel has a stride of 1024. The width is widened before the
  // multiplication, so the product is not computed in int.
  page->stride = static_cast<std::size_t>(p.Width) * p.Format;
  page->pixels = p.Pixels.data();
  const auto& names = atlas->Contents.Descriptor.Pages;
  // The pixels and the names are separate lists, so a page without a name gets an empty string and
  // not a read past the end.
  page->file = index < names.size() ? names[index].c_str() : "";
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_atlas_char(const glyphloom_atlas* atlas, size_t index,
                                      glyphloom_char* c) {
  if (atlas == nullptr || c == nullptr || index >= atlas->Contents.Descriptor.Chars.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  const TBMChar& in = atlas->Contents.Descriptor.Chars[index];
  *c = glyphloom_char{};
  c->id = in.Id;
  c->x = static_cast<int>(in.X);
  c->y = static_cast<int>(in.Y);
  c->width = static_cast<int>(in.Width);
  c->height = static_cast<int>(in.Height);
  c->x_offset = in.XOffset;
  c->y_offset = in.YOffset;
  c->x_advance = in.XAdvance;
  c->page = in.Page;
  c->chnl = in.Chnl;
  const auto& faces = atlas->Contents.CharFaces;
  // CharFaces runs parallel to Chars by index; -1 says that no face is recorded for this
  // character.
  c->face = index < faces.size() ? faces[index] : -1;
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_atlas_kerning(const glyphloom_atlas* atlas, size_t index,
                                         glyphloom_kerning* kerning) {
  if (atlas == nullptr || kerning == nullptr ||
      index >= atlas->Contents.Descriptor.Kernings.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  const TBMKerning& in = atlas->Contents.Descriptor.Kernings[index];
  *kerning = glyphloom_kerning{in.First, in.Second, in.Amount};
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_atlas_face(const glyphloom_atlas* atlas, size_t index,
                                      glyphloom_face* face) {
  if (atlas == nullptr || face == nullptr || index >= atlas->Contents.Faces.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  const TFaceMatch& in = atlas->Contents.Faces[index];
  *face = glyphloom_face{};
  // These strings are borrowed from the atlas and end with it.
  face->family = in.Family.c_str();
  face->style = in.StyleName.c_str();
  face->file = in.File.c_str();
  face->index = in.Index;
  face->substituted = in.Substituted;
  return GLYPHLOOM_OK;
}

// Encodes the descriptor in the form asked for, or hands back bytes encoded before. The bytes
// belong to the atlas, so the caller must not free them.
glyphloom_status glyphloom_atlas_descriptor(const glyphloom_atlas* atlas, const char* form,
                                            const char* name, const uint8_t** bytes, size_t* size,
                                            glyphloom_error** error) {
  if (bytes != nullptr) *bytes = nullptr;
  if (size != nullptr) *size = 0;
  if (atlas == nullptr || bytes == nullptr || size == nullptr) {
    return Invalid(error, "glyphloom_atlas_descriptor: the atlas, bytes or size is NULL");
  }
  const std::optional<TFntForm> chosen = FormNamed(form);
  if (!chosen) {
    return Invalid(error, std::string("glyphloom_atlas_descriptor: '") + (form ? form : "NULL") +
                              "' is not a descriptor form; give text, xml, binary or json");
  }
  const std::string output = name != nullptr ? name : atlas->Output;
  return Guarded(error, [&] {
    // Held over both the search and the insert, so that two threads asking for the same descriptor
    // encode it once, and the map is not read while it changes.
    const std::lock_guard<std::mutex> hold(atlas->DescriptorLock);
    const auto key = std::make_pair(std::string(form), output);
    auto found = atlas->Descriptors.find(key);
    if (found == atlas->Descriptors.end()) {
      // A copy, because the page names are replaced to suit the output name and form, while the
      // atlas must keep the names glyphloom_atlas_page hands out.
      TBMFont descriptor = atlas->Contents.Descriptor;
      descriptor.Pages = PageNamesFor(*atlas, output, *chosen);
      try {
        // Nodes of a std::map do not move when others are added, so pointers handed out earlier
        // stay good. EncodeDescriptor runs before the insert, and if it throws, nothing is stored
        // for the key.
        found = atlas->Descriptors.emplace(key, EncodeDescriptor(*chosen, descriptor)).first;
      } catch (const EFieldError& e) {
        throw FntUsageError(*chosen, e);
      }
    }
    *bytes = found->second.data();
    *size = found->second.size();
    return GLYPHLOOM_OK;
  });
}

}  // extern "C"

// Shapes UTF-8 text with the atlas's faces and turns each glyph that has a box into a quad: a
// source rectangle on a page and a destination at the pen. A null text is accepted when its length
// is 0.
glyphloom_status glyphloom_layout(const glyphloom_atlas* atlas, const char* text, size_t length,
                                  int width, glyphloom_text_layout** layout,
                                  glyphloom_error** error) {
  if (layout != nullptr) *layout = nullptr;
  if (atlas == nullptr || layout == nullptr || (text == nullptr && length > 0)) {
    return Invalid(error, "glyphloom_layout: the atlas, the text or the layout is NULL");
  }
  if (!atlas->Contents.Request) {
    return Invalid(error,
                   "glyphloom_layout: a grid atlas has no faces to shape with; build a "
                   "packed atlas");
  }
  return Guarded(error, [&] {
    const std::string_view utf8(text == nullptr ? "" : text, length);
    auto made = std::make_unique<glyphloom_text_layout>();
    const TBMFont& d = atlas->Contents.Descriptor;
    TShapedLayout shaped;
    try {
      // The decoded text is dropped; the call is there to refuse malformed UTF-8 as an invalid
      // argument before the lock is taken and a face is opened.
      DecodeUtf8(utf8);
    } catch (const ECharacterSet& e) {
      return Invalid(error, "glyphloom_layout: " + e.Message);
    }
    {
      const std::lock_guard<std::mutex> hold(atlas->ShaperLock);
      // Made by the first layout and reused by later ones. The test is on Shaper, which is set
      // last, so if a step throws, the next call starts over.
      if (!atlas->Shaper) {
        atlas->LayoutEngine = std::make_unique<TFreeTypeEngine>();
        TFaceRequest request = *atlas->Contents.Request;
        // The request is a copy, so it can point to the atlas's own engine without changing the
        // stored one. The engine is made before the shaper that uses it and, as the earlier member
        // of the atlas, is destroyed after it.
        request.Engine = atlas->LayoutEngine.get();
        atlas->Shaper = std::make_unique<TEngineShaper>(request);
      }
      shaped = LayOutShapedText(*atlas->Shaper, atlas->Contents.Shaping, atlas->Contents.GlyphBoxes,
                                d.LineHeight, utf8, width);
    }
    // Positions, Glyphs and Offsets run in step: entry i of each belongs to the same glyph.
    for (std::size_t i = 0; i < shaped.Positions.size(); ++i) {
      const TPenPosition& at = shaped.Positions[i];
      // A glyph with no character or an empty box gives nothing to draw. Leaving it out does not
      // shift the rest, whose positions are already worked out.
      if (at.Char == nullptr || at.Char->Width == 0 || at.Char->Height == 0) continue;
      glyphloom_quad q{};
      q.page = at.Char->Page;
      q.chnl = at.Char->Chnl;
      q.src_x = static_cast<int>(at.Char->X);
      q.src_y = static_cast<int>(at.Char->Y);
      // Source and destination have the same size, so glyphs are placed unscaled. With the pen at
      // x 40 and an XOffset of -2, the quad begins at 38.
      q.src_width = q.dst_width = static_cast<int>(at.Char->Width);
      q.src_height = q.dst_height = static_cast<int>(at.Char->Height);
      q.dst_x = at.X + at.Char->XOffset;
      q.dst_y = at.Y + at.Char->YOffset;
      q.face = shaped.Glyphs[i].first;
      q.glyph = shaped.Glyphs[i].second;
      q.offset = shaped.Offsets[i];
      made->Quads.push_back(q);
    }
    made->Missing = std::move(shaped.Missing);
    made->Lines = shaped.Lines;
    made->LineHeight = d.LineHeight;
    *layout = made.release();
    return GLYPHLOOM_OK;
  });
}

void glyphloom_text_layout_free(glyphloom_text_layout* layout) {
  delete layout;
}

glyphloom_status glyphloom_text_layout_info(const glyphloom_text_layout* layout,
                                            glyphloom_layout_info* info) {
  if (layout == nullptr || info == nullptr) return GLYPHLOOM_INVALID_ARGUMENT;
  *info = glyphloom_layout_info{};
  // Counts what is to be drawn, not glyphs or characters, so a text can have lines and yet no
  // quads.
  info->quads = layout->Quads.size();
  info->missing = layout->Missing.size();
  info->lines = layout->Lines;
  info->line_height = layout->LineHeight;
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_text_layout_quad(const glyphloom_text_layout* layout, size_t index,
                                            glyphloom_quad* quad) {
  if (layout == nullptr || quad == nullptr || index >= layout->Quads.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  *quad = layout->Quads[index];
  return GLYPHLOOM_OK;
}

glyphloom_status glyphloom_text_layout_missing(const glyphloom_text_layout* layout, size_t index,
                                               size_t* offset) {
  if (layout == nullptr || offset == nullptr || index >= layout->Missing.size()) {
    return GLYPHLOOM_INVALID_ARGUMENT;
  }
  *offset = layout->Missing[index];
  return GLYPHLOOM_OK;
}
