#pragma once
// --font-file: a font read from a given file instead of one matched by name.

#include <memory>
#include <string>

#include "platform/TextEngine.h"
#include "settings/SettingId.h"

// The file's face `index` described as a match would describe it (family,
// style, code page of `font`'s charset; never substituted). ESettingsError when
// the file is missing or a symbolic link loop, is not a plain file, is not a
// font FreeType reads, or has no such face; the error is about `option`, the
// setting that gave the file, and its message names it. The face stays open
// in `engine`.
TFaceMatch FontFileFace(TFaceEngine& engine, const std::string& file, int index, const TFont& font,
                        TSettingId option = TSettingId::FontFile);

// Realises every font from one file, whatever face name it carries, through
// a build's engine and under its render controls; set on a canvas, the atlas
// paints from it.
class TFileTextEngine : public TTextEngine {
 public:
  TFileTextEngine(TFaceEngine& engine, const TRenderControls& controls, std::string file, int index)
      : engine_(engine), controls_(controls), file_(std::move(file)), index_(index) {}
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override {
    return engine_.RealizeFile(file_, index_, font, controls_);
  }

 private:
  TFaceEngine& engine_;
  TRenderControls controls_;
  std::string file_;
  int index_;
};
