/*
 * Runs an atlas build from settings to result: it derives a request, checks its settings, hands it
 * to the packed or the grid builder, and turns the failures they throw into a result with an
 * outcome and a message. A build's events pass through a wrapper that remembers the running stage
 * and stops the build on cancellation. The remaining functions prepare fonts, input lists, depfile
 * and descriptor bytes and output folders, or word errors so that they name the option to change.
 * Some of them throw a settings error, while others return the error or its text and leave the
 * caller to act on it.
 */
#include "build/Pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

#include "build/BuildParts.h"
#include "build/Report.h"
#include "export/AtlasFiles.h"
#include "export/Depfile.h"
#include "export/MsdfJson.h"
#include "export/OutputFiles.h"
#include "export/OwnFiles.h"
#include "platform/Folders.h"
#include "platform/FontCatalogue.h"
#include "platform/Parallel.h"
#include "platform/RunTime.h"
#include "platform/Temporaries.h"
#include "platform/TextEngine.h"
#include "settings/SettingId.h"

// The name goes into the out-of-memory message. A value outside the listed stages gives an empty
// string.
const char* StageName(TBuildStage stage) {
  switch (stage) {
    case TBuildStage::Font:
      return "font";
    case TBuildStage::Glyphs:
      return "glyphs";
    case TBuildStage::Kerning:
      return "kerning";
    case TBuildStage::Packing:
      return "packing";
    case TBuildStage::Pages:
      return "pages";
    case TBuildStage::Writing:
      return "writing";
  }
  return "";
}

// Speaks up only when a face was substituted for a font name given explicitly, with no font file
// and without Strict. An undeclared face throws unless AllowSubstitute is set or the name is the
// start-up face's; otherwise the build goes on with a warning.
void WarnOfStandIn(const TAtlasSettings& settings, const TFaceMatch& face, TBuildEvents& events) {
  if (!face.Substituted || !settings.FontFile.empty() || settings.Strict) return;
  // A generic name asks for the configuration's choice: nothing to tell.
  if (!settings.WasGiven(TSettingId::Font) || IsGenericFamily(settings.FontName)) return;
  // A face the font configuration does not name for the name is its guess,
  // which is drawn only when asked: a typo must not become an atlas.
  // The window's start-up face is a stand-in by design wherever it is named.
  if (!face.Declared && !settings.AllowSubstitute && settings.FontName != kStartFontName) {
    throw ESettingsError(
        TSettingId::Font,
        OptionName(TSettingId::Font) + " \"" + settings.FontName +
            "\": no installed face has that name, and fontconfig would draw " + FaceName(face) +
            " instead; name an installed face (" + OptionName(TSettingId::ListFonts) + "), give " +
            OptionName(TSettingId::FontFile) + ", or " + OptionName(TSettingId::AllowSubstitute) +
            " (allow-substitute = true in a manifest)" + " to draw it in " + face.Family);
  }
  events.Warning("no installed face is called \"" + settings.FontName + "\"; " + FaceName(face) +
                 " stood in for it. Name an installed face (" + OptionName(TSettingId::ListFonts) +
                 ") or give " + OptionName(TSettingId::FontFile));
}

// Gives the depfile's bytes and writes nothing itself; no depfile asked for gives nullopt. The
// result's Outputs and Inputs must be filled before the call, since both the name check and the
// text are made from them.
std::optional<std::vector<std::uint8_t>> DepfileOf(const TAtlasSettings& settings,
                                                   const TBuildResult& result) {
  const std::string& path = settings.Depfile;
  if (path.empty()) return std::nullopt;
  // The slash catches a folder that need not exist yet, IsFolder one that does. Both "out/" and an
  // existing "out" lead to the suggestion "out/atlas.d".
  if (path.ends_with("/") || IsFolder(path)) {
    const std::string folder = path.ends_with("/") ? path : path + "/";
    throw ESettingsError(TSettingId::Depfile, OptionName(TSettingId::Depfile) + " " + path +
                                                  " is a folder; give a file name, such as " +
                                                  folder + "atlas.d");
  }
  // A depfile under an output's name would take that file's place, so the clash is refused before
  // any bytes are made.
  for (const std::string& output : result.Outputs) {
    if (output == path) {
      throw ESettingsError(TSettingId::Depfile,
                           OptionName(TSettingId::Depfile) + " " + path +
                               " is one of the atlas's own files; give another name, such as " +
                               path + ".d");
    }
  }
  std::string unnamed, refused;
  const auto text = DepfileText(result.Outputs, result.Inputs, &unnamed, &refused);
  if (!text) {
    throw ESettingsError(TSettingId::Depfile, OptionName(TSettingId::Depfile) + ": " +
                                                  OneLine(unnamed) + DepfileRefusal(refused) +
                                                  "; rename it, or leave out " +
                                                  OptionName(TSettingId::Depfile));
  }
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

// A pixel size wins over points and is stored negated, so 32 pixels give a Height of -32 and dpi
// plays no part. Only a size in points is worked out from dpi.
TFont PackedFontOf(const TAtlasSettings& settings, int dpi) {
  TFont font;
  font.SetName(settings.FontName);
  if (settings.Pixels) {
    font.Height = -*settings.Pixels;
  } else {
    font.SetSize(settings.Points, dpi);
  }
  font.Style = settings.Style;
  font.Charset = settings.Charset;
  font.Color = settings.Color;
  return font;
}

// Lists the font file first, then the character files in their given order. Without a font file,
// the face is matched with the same font description that PackedFontOf makes; if matching throws,
// the list simply lacks a font.
std::vector<std::string> AtlasInputs(const TAtlasSettings& settings) {
  std::vector<std::string> inputs;
  if (!settings.FontFile.empty()) {
    inputs.push_back(settings.FontFile);
  } else {
    try {
      inputs.push_back(DefaultTextEngine().Match(PackedFontOf(settings, settings.Dpi)).File);
    } catch (const Exception&) {
      // No face to read: the build will say why.
    }
  }
  inputs.insert(inputs.end(), settings.CharsFiles.begin(), settings.CharsFiles.end());
  return inputs;
}

// Builds the error and returns it, so throwing is up to the caller. The form gives the name quoted
// in the message and the fault gives the way out: a Quote fault in the text form reads as the
// option, "text", the fault's own message, then the advice to use xml or binary.
ESettingsError FntUsageError(TFntForm form, const EFieldError& e) {
  const char* name = form == TFntForm::Text       ? "text"
                     : form == TFntForm::Xml      ? "xml"
                     : form == TFntForm::Json     ? "json"
                     : form == TFntForm::MsdfJson ? "msdf-json"
                                                  : "binary";
  std::string instead;
  switch (e.Fault) {
    case TFieldFault::Quote:
      instead = "use " + OptionName(TSettingId::Fnt) + " xml or binary";
      break;
    case TFieldFault::NotXmlText:
      instead = "use " + OptionName(TSettingId::Fnt) + " binary";
      break;
    case TFieldFault::ZeroByte:
      instead = "use " + OptionName(TSettingId::Fnt) + " text or xml";
      break;
    case TFieldFault::OutOfRange:
      instead = "use " + OptionName(TSettingId::Fnt) + " text or xml, or a smaller atlas or font";
      break;
    case TFieldFault::NotUtf8:
      instead = "use " + OptionName(TSettingId::Fnt) + " binary";
      break;
    case TFieldFault::PageNames:
      instead = "use " + OptionName(TSettingId::Fnt) + " text, xml or json";
      break;
    case TFieldFault::NoPlace:
      instead = "give a larger " + OptionName(TSettingId::MaxSize) + " for one page, or use " +
                OptionName(TSettingId::Fnt) + " json";
      break;
  }
  // These two faults concern the characters of a string. When that string is the page file's name,
  // another output name may cure it without changing the descriptor's form.
  const bool named = e.Fault == TFieldFault::Quote || e.Fault == TFieldFault::NotXmlText;
  if (named && e.Field == kPageFileField)
    instead += ", or another " + OptionName(TSettingId::Output);
  return ESettingsError(TSettingId::Fnt, OptionName(TSettingId::Fnt) + " " + std::string(name) +
                                             ": " + e.Message + "; " + instead);
}

// Returns nullopt once every file's folder is there, or the message for the first failure. Folders
// made before that failure are left in place.
std::optional<std::string> MakeOutputFolders(const TAtlasSettings& settings,
                                             const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const TFolderFailure failure = MakeFolders(FolderOf(file));
    if (failure.Error == 0) continue;
    // The depfile has an option of its own, so the message must point there and not at the output
    // option.
    const bool depfile = !settings.Depfile.empty() && file == settings.Depfile;
    const std::string option = OptionName(depfile ? TSettingId::Depfile : TSettingId::Output);
    return option + " " + file + ": " + FolderFailureText(failure) + "; " +
           (depfile ? "give another " : "choose another ") + option;
  }
  return std::nullopt;
}

// One ground is enough: Force, the caller's finding that the file is its own, or the depfile's
// rule. The depfile is consulted last and only when one is set, so the first two spare that check.
bool MayReplace(const TAtlasSettings& settings, const std::string& path, bool own) {
  return settings.Force || own ||
         (!settings.Depfile.empty() && MadeByDepfileRule(settings.Depfile, path));
}

// Puts the file's name in front only if the message does not contain it already, then picks the
// advice by whether the folder takes new files at the time of this call, which is after the
// failure.
std::string WriteFailure(const std::string& file, const std::string& message) {
  std::string what = message.find(file) == std::string::npos ? file + ": " + message : message;
  const std::string folder = FolderOf(file);
  if (!FolderTakesNewFiles(folder)) {
    // Such a folder's files are rewritten in place, once their new bytes are
    // sure to fit.
    return what + "; the folder " + folder + " takes no new file" +
           (FileExists(file) ? ", and " + file + " is kept as it was: make room for it, " : ": ") +
           "make the folder writable, or choose another " + OptionName(TSettingId::Output);
  }
  return what +
         "; check that the folder exists, can be written and has room, and that no folder "
         "has that name, or choose another " +
         OptionName(TSettingId::Output);
}

// Binary is returned as it is; the other forms are made as text and copied byte for byte. Any form
// not tested for here, Json included, ends in BMFontJson, so a new form needs its own branch.
std::vector<std::uint8_t> EncodeDescriptor(TFntForm form, const TBMFont& descriptor) {
  if (form == TFntForm::Binary) return BMFontBinary(descriptor);
  const std::string text = form == TFntForm::Text       ? BMFontText(descriptor)
                           : form == TFntForm::Xml      ? BMFontXml(descriptor)
                           : form == TFntForm::MsdfJson ? MsdfJson(descriptor)
                                                        : BMFontJson(descriptor);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

namespace {

// A result that did not build, saying why.
TBuildResult Failed(TBuildOutcome outcome, std::string message) {
  TBuildResult result;
  result.Outcome = outcome;
  result.Message = std::move(message);
  return result;
}

// Passes every event on and keeps the stage that runs, to name it when the
// memory runs out; ends the build at the next stage or progress step once the
// front end cancels it, up to the start of the writing: a set being written
// is written whole.
class TStageKeeper final : public TBuildEvents {
 public:
  TStageKeeper(TBuildEvents& events, std::stop_token cancel)
      : events_(events), cancel_(std::move(cancel)) {}
  // Either source is enough: the request's stop token or the front end's own answer.
  bool Cancelled() override { return cancel_.stop_requested() || events_.Cancelled(); }
  // Cancellation is tested before anything changes, so a cancelled build never announces the next
  // stage. Entering Writing is thus the last chance to stop, provided no stage follows it: a later
  // call would test again and clear writing_.
  void Stage(TBuildStage stage) override {
    if (Cancelled()) throw Cancellation();
    Current = stage;
    writing_ = stage == TBuildStage::Writing;
    events_.Stage(stage);
  }
  void Progress(std::size_t done, std::size_t total) override {
    // Progress steps during the writing skip the test, or a cancellation could leave some files of
    // a set new and others old.
    if (!writing_ && Cancelled()) throw Cancellation();
    events_.Progress(done, total);
  }
  void Warning(const std::string& line) override { events_.Warning(line); }
  void Report(const std::string& text) override { events_.Report(text); }
  void Pages(const std::vector<TPageImage>& pages) override { events_.Pages(pages); }
  bool WritesFiles() override { return events_.WritesFiles(); }

  // Read by BuildAtlas when memory runs out. It starts at Font, so a failure before the first
  // Stage call is reported under that stage.
  TBuildStage Current = TBuildStage::Font;

 private:
  static EBuildFailure Cancellation() {
    return EBuildFailure{TBuildOutcome::Cancelled, "the build was cancelled"};
  }
  // Held by reference, so the front end's events must outlive the keeper.
  TBuildEvents& events_;
  std::stop_token cancel_;
  bool writing_ = false;
};

}  // namespace

TBuildRequest BuildRequestOf(const TAtlasSettings& settings) {
  TBuildRequest request;
  request.Settings = settings;
  request.Dpi = settings.Dpi;
  request.Rendering = settings.Rendering;
  // A packed field is drawn unhinted unless hinting was given explicitly. Only the request's
  // Rendering changes; its copy of the settings keeps the original value, so drawing code must
  // read the request's.
  if (settings.Layout == TAtlasLayout::Packed && settings.Field &&
      !settings.WasGiven(TSettingId::Hinting)) {
    request.Rendering.Hinting = TRenderControls::THinting::None;
  }
  // Zero or fewer jobs means as many threads as Processors() reports: Jobs 0 with 8 processors
  // gives 8, Jobs 3 gives 3.
  request.Threads = settings.Jobs > 0 ? settings.Jobs : Processors();
  // Reading the locale is left out where no float is written.
  if (settings.Layout == TAtlasLayout::Grid) request.DecimalSeparator = LocaleDecimalSeparator();
  return request;
}

TBuildResult BuildAtlas(const TAtlasSettings& settings, TBuildEvents& events) {
  return BuildAtlas(BuildRequestOf(settings), events);
}

TBuildResult BuildAtlas(const TBuildRequest& given, TBuildEvents& events) {
  // Made outside the try block, because the out-of-memory handler still needs its Current.
  TStageKeeper keeper(events, given.Cancel);
  try {
    // Checked again whoever filled them; settings already checked pass
    // unchanged.
    TBuildRequest request = given;
    // The check works on the copy, since the given request is const. It comes before the notes are
    // read and the layout is chosen, so both use the checked settings.
    CheckSettings(request.Settings);
    for (const std::string& note : request.Settings.Notes) keeper.Warning(note);
    if (request.Engine == nullptr) request.Engine = &DefaultTextEngine();
    // A request may be filled by hand, so a thread count of 0 or -3 is raised to 1.
    request.Threads = std::max(1, request.Threads);
    return request.Settings.Layout == TAtlasLayout::Packed ? BuildPackedAtlas(request, keeper)
                                                           : BuildGridAtlas(request, keeper);
  } catch (const EBuildFailure& e) {
    // The setting at fault travels beside the message, so a front end can find the option without
    // parsing text.
    TBuildResult failed = Failed(e.Outcome, e.Message);
    failed.Setting = e.Setting;
    return failed;
  } catch (const ESettingsError& e) {
    TBuildResult failed = Failed(TBuildOutcome::BadSettings, e.Message);
    failed.Setting = e.Setting;
    return failed;
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, which bad_alloc derives from. It
    // reads the given request because the checked copy went out of scope with the try block. The
    // advice follows what drives the size: characters, font size and page limit for a packed
    // atlas, width and height for a grid.
    const std::string fix = given.Settings.Layout == TAtlasLayout::Packed
                                ? "give fewer characters, a smaller size or a smaller " +
                                      OptionName(TSettingId::MaxSize)
                                : "give a smaller " + OptionName(TSettingId::Width) + " or " +
                                      OptionName(TSettingId::Height);
    return Failed(TBuildOutcome::CannotDraw, std::string("Out of memory in the ") +
                                                 StageName(keeper.Current) + " stage; " + fix);
  } catch (const std::exception& e) {
    return Failed(TBuildOutcome::CannotDraw, e.what());
  }
}
