#pragma once
// One atlas from its settings, whole: the face, the glyphs, the layout, the
// files made in memory and then written as one set. Every front end (the
// command line, a manifest build, the studio, tests) calls BuildAtlas and
// nothing below it; it prints nothing and ends nothing, and says what it does
// through TBuildEvents.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "export/BMFont.h"
#include "settings/AtlasSettings.h"

class TFaceEngine;

// The stages of a build, in the order they run (a grid atlas skips those of
// the packed layout).
enum class TBuildStage { Font, Kerning, Glyphs, Packing, Pages, Writing };

// Its name for a progress line or a timing: "glyphs".
const char* StageName(TBuildStage stage);

// A page of a packed atlas as its PNG file holds it, for a front end that
// shows the pages without reading the files back. Pixels stay valid during
// the call only.
struct TPageImage {
  enum class TForm {
    Rgba,      // 4 bytes a pixel: red, green, blue, alpha (straight alpha)
    Grey,      // a byte a pixel: an opaque grey
    Coverage,  // a byte a pixel: Colour at that alpha
    Field,     // a byte a pixel: the value in red, green and blue, alpha 255
    Opaque,    // 4 bytes a pixel: the grid's bitmap, 0xFFRRGGBB words in memory order
  };
  TForm Form = TForm::Coverage;
  int Width = 0, Height = 0;
  const std::uint8_t* Pixels = nullptr;  // rows top-down, no padding between them
  TColor Color = 0;                      // for Coverage: 0x00BBGGRR, no system colour
};

// What a build tells its front end while it runs. Every call comes from the
// thread that called BuildAtlas, one at a time; the default of each is to
// ignore it.
class TBuildEvents {
 public:
  virtual ~TBuildEvents() = default;
  // A stage begins; the one before it has ended.
  virtual void Stage(TBuildStage) {}
  // `done` of the stage's `total` items (glyphs, pages) are finished.
  virtual void Progress(std::size_t /*done*/, std::size_t /*total*/) {}
  // Something the user should know though the atlas is built: a face that
  // stood in for the one asked for. One line, without the program's name.
  virtual void Warning(const std::string&) {}
  // The text --report asks for ("key: value" lines), before any file is
  // written.
  virtual void Report(const std::string&) {}
  // The atlas's pages, once all are made and before any file is written:
  // what the page files will hold, pixel for pixel (the grid's one page as
  // its bitmap, Opaque).
  virtual void Pages(const std::vector<TPageImage>&) {}
  // Whether the front end no longer wants this build (a newer change of the
  // settings): asked at every stage and progress step, from any of the
  // build's threads; true ends the build with Cancelled before anything
  // further is written.
  virtual bool Cancelled() { return false; }
  // Whether the build writes its files. False: the build makes them in
  // memory only, ends after its Writing stage with Contents filled and
  // touches no file (existing files are neither checked nor replaced).
  virtual bool WritesFiles() { return true; }
};

// How a build ended.
enum class TBuildOutcome {
  Built,          // every file written
  BadSettings,    // the settings cannot make an atlas (a size, a name, a folder as output)
  CannotDraw,     // the font cannot be used or the atlas not drawn
  CannotWrite,    // an output file could not be created or written
  OutputExists,   // an output exists and Force is not set; nothing written
  StrictRefused,  // Strict: a substituted face or glyphs missing; nothing written
  Cancelled,      // the events asked for the end (TBuildEvents::Cancelled)
};

// What a built atlas holds, in memory, for a front end that shows it rather
// than reading its files back: the descriptor as it was encoded, whatever
// its form (its chars, kerning pairs and pages; for the code page grid, also
// when no descriptor file was asked for), and the face each char's glyph was
// drawn from.
struct TAtlasContents {
  TBMFont Descriptor;
  // The faces the glyphs came from, the main face first.
  std::vector<TFaceMatch> Faces;
  // For each of Descriptor.Chars, in its order, its face's place in Faces;
  // -1 where no face is known.
  std::vector<int> CharFaces;
  // What a layout over the atlas shapes with (packed atlases): the faces as
  // they were drawn, the texts' shaping, and every glyph's box by face and
  // glyph id.
  std::optional<TFaceRequest> Request;
  TShapingOptions Shaping;
  std::map<std::pair<int, unsigned>, TBMChar> GlyphBoxes;
};

struct TBuildResult {
  TBuildOutcome Outcome = TBuildOutcome::Built;
  // Why not, as one line naming the setting and what to give instead; empty
  // when built.
  std::string Message;
  // The setting Message is about, or asks to change, when it is one
  // setting's: a front end shows the message beside it.
  std::optional<TSettingId> Setting;
  // The files of the set, as written or as they would have been (known once
  // the layout is), and every file the build read: the font files (also
  // those fontconfig chose for a face name) and the chars files.
  std::vector<std::string> Outputs;
  std::vector<std::string> Inputs;
  // Filled when built.
  TAtlasContents Contents;
};

// Everything a build reads beyond its files: the settings, and what would
// otherwise be the process's — the pixel density a size in points is taken
// at, the render controls every face is drawn under, the text engine, the
// number of threads and the cancel token. Builds share nothing else, so any
// number of them may run at once on threads of one process, each giving the
// bytes it gives alone.
struct TBuildRequest {
  TAtlasSettings Settings;
  int Dpi = 96;
  TRenderControls Rendering;
  // nullptr: the program's engine (DefaultTextEngine), shared safely.
  TFaceEngine* Engine = nullptr;
  int Threads = 1;
  // Of the grid's coordinates listing.
  char DecimalSeparator = '.';
  // A stop requested ends the build as TBuildEvents::Cancelled does.
  std::stop_token Cancel;
};

// The request every front end makes of `settings`: their --dpi; their render
// controls, unhinted for a distance field unless hinting is given (hinting
// bends outlines that will be magnified); the program's engine; --jobs, or a
// thread for each processor; for the grid, the user's locale's decimal
// separator.
TBuildRequest BuildRequestOf(const TAtlasSettings& settings);

// The files a build of `settings` reads, found without building it: the font
// file (for a face name, the one fontconfig chooses now) and the chars files,
// as TBuildResult::Inputs gives them. What cannot be matched is left out.
std::vector<std::string> AtlasInputs(const TAtlasSettings& settings);

// Builds the atlas of the request, checking its settings first
// (CheckSettings). Builds may be called from several threads at once.
TBuildResult BuildAtlas(const TBuildRequest& request, TBuildEvents& events);
// BuildAtlas(BuildRequestOf(settings), events).
TBuildResult BuildAtlas(const TAtlasSettings& settings, TBuildEvents& events);
