#pragma once
// What the two layouts' builds share inside the pipeline: their entry points,
// the descriptor's encoding and the lines that say why a file was not made.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build/Pipeline.h"
#include "export/BMFont.h"
#include "export/FieldError.h"

// The builds of each layout, of a request whose settings are checked and
// whose engine is set; ESettingsError for what the settings must change.
TBuildResult BuildGridAtlas(const TBuildRequest& request, TBuildEvents& events);
TBuildResult BuildPackedAtlas(const TBuildRequest& request, TBuildEvents& events);

// The warning that a face stood in for the one asked for by name; nothing
// when none did, when no name was asked for (the start-up face is a stand-in
// by design), or when Strict refuses the stand-in anyway. ESettingsError
// when the stand-in is only fontconfig's guess (no alias or metric-compatible
// face it declares for the name) and AllowSubstitute is not set.
void WarnOfStandIn(const TAtlasSettings& settings, const TFaceMatch& face, TBuildEvents& events);

// The depfile of a build whose outputs and inputs are known, when the
// settings ask for one; ESettingsError for a depfile that would name itself
// as an output, that is a folder, or a path it cannot name.
std::optional<std::vector<std::uint8_t>> DepfileOf(const TAtlasSettings& settings,
                                                   const TBuildResult& result);
// The font a packed atlas is drawn in: name, em height (a size in points at
// `dpi`), style, charset, colour.
TFont PackedFontOf(const TAtlasSettings& settings, int dpi);

// How a stage ends its build: with the outcome and the line that says why.
// BuildAtlas alone catches it (and ESettingsError, for BadSettings); it is
// no Exception, so that no stage takes it for a failure of its own to tell
// in other words.
struct EBuildFailure {
  TBuildOutcome Outcome;
  std::string Message;
  // The setting whose change the message asks for, when it is one setting's.
  std::optional<TSettingId> Setting = std::nullopt;
};

// Runs a step whose Exception means that the atlas cannot be drawn: the build
// ends with CannotDraw and its message, followed by `hint`. What the
// settings must change stays ESettingsError.
// `setting`: the one the hint asks to change.
template <typename TStep>
auto Drawing(TStep&& step, const std::string& hint = {},
             std::optional<TSettingId> setting = std::nullopt) -> decltype(step()) {
  try {
    return step();
  } catch (const ESettingsError&) {
    throw;
  } catch (const Exception& e) {
    throw EBuildFailure{TBuildOutcome::CannotDraw, e.Message + hint, setting};
  }
}

// A descriptor field that the chosen --fnt form cannot carry, as the options
// that would carry it.
ESettingsError FntUsageError(TFntForm form, const EFieldError& e);

// The descriptor in the chosen form (not None); EFieldError as the encoders.
std::vector<std::uint8_t> EncodeDescriptor(TFntForm form, const TBMFont& descriptor);

// Makes the missing folders of the files a build writes (its set and its
// depfile), as build tools do; the line that says which folder could not be
// made and why, naming the option that chose it, or nothing when all exist.
std::optional<std::string> MakeOutputFolders(const TAtlasSettings& settings,
                                             const std::vector<std::string>& files);

// Whether a run may replace `path`, a file in the way of one of its outputs:
// Force asks it to, Glyphloom wrote it (`own`, see OwnFiles.h), or the
// depfile the settings name records it as made by the run before.
bool MayReplace(const TAtlasSettings& settings, const std::string& path, bool own);

// The line that says why an output file was not written.
std::string WriteFailure(const std::string& file, const std::string& message);
