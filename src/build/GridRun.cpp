// The code page grid of the window: its Redraw command on the settings, then
// its Save command and the extras (PNG, descriptor).

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <system_error>

#include "atlas/AtlasPaint.h"
#include "atlas/CharSize.h"
#include "build/BuildParts.h"
#include "build/FontFile.h"
#include "build/Report.h"
#include "export/AtlasFiles.h"
#include "export/BMFont.h"
#include "export/IOCheck.h"
#include "export/OutputFiles.h"
#include "export/OwnFiles.h"
#include "export/PngFile.h"
#include "pack/EngineGlyphs.h"
#include "platform/Bitmap.h"
#include "platform/CodePage.h"
#include "platform/FontCatalogue.h"
#include "platform/Parallel.h"
#include "platform/RunTime.h"
#include "platform/Temporaries.h"
#include "settings/SettingId.h"

namespace {

// What to change after the atlas could not be drawn.
std::string RenderHint(const Exception& e) {
  if (dynamic_cast<const EInvalidOp*>(&e) != nullptr ||
      dynamic_cast<const EZeroDivide*>(&e) != nullptr ||
      dynamic_cast<const EInvalidGraphic*>(&e) != nullptr) {
    return "; give " + OptionName(TSettingId::Width) + " and " + OptionName(TSettingId::Height) +
           " of 1 or more";
  }
  if (dynamic_cast<const EOutOfResources*>(&e) != nullptr) {
    return "; give a smaller " + OptionName(TSettingId::Width) + " or " +
           OptionName(TSettingId::Height);
  }
  return "; name an installed face (" + OptionName(TSettingId::ListFonts) + ") or give " +
         OptionName(TSettingId::FontFile);
}

// One run's atlas: the drawing font, the bitmap, the cell table of its own.
// The bitmap draws through the build's engine, under its render controls.
struct TAtlas {
  explicit TAtlas(const TBuildRequest& request)
      : fromFile(!request.Settings.FontFile.empty()),
        engine(*request.Engine),
        fileEngine(engine, request.Rendering, request.Settings.FontFile,
                   request.Settings.FaceIndex),
        namedEngine(engine, request.Rendering) {
    if (fromFile) {
      bitmap.Canvas().SetTextEngine(fileEngine);
    } else {
      bitmap.Canvas().SetTextEngine(namedEngine);
    }
  }

  TFont font;
  bool fromFile;
  std::optional<TFaceMatch> fileFace;  // the face of --font-file
  TFaceEngine& engine;
  TFileTextEngine fileEngine;
  TControlledEngine namedEngine;
  TBitmap bitmap;
  TCharSizeArr table{};
  std::optional<TCoverage> coverage;
  std::vector<TBMKerning> kernings;  // --kerning, ids as the descriptor's
};

// The kerning pairs among the characters of the atlas's bytes, with the ids
// the descriptor gives them: characters, or bytes with --fnt-ids bytes.
std::vector<TBMKerning> RowKernings(const TAtlasSettings& options, const TFaceRequest& face,
                                    const TCoverage& coverage) {
  const TCodePageTable& characters = CodePageTable(coverage.Face.CodePage);
  std::map<char32_t, std::uint32_t> byteOf;
  std::vector<char32_t> codes;
  for (std::uint32_t b = 1; b < 256; ++b) {
    if (characters[b] != kNoCharacter && byteOf.emplace(characters[b], b).second) {
      codes.push_back(characters[b]);
    }
  }
  const bool bytes = options.FntIds == TFntIds::Bytes;
  std::vector<TBMKerning> kernings;
  for (const TKerningPair& k : EngineKerningPairs(face, codes)) {
    kernings.push_back(bytes ? TBMKerning{byteOf[k.First], byteOf[k.Second], k.Amount}
                             : TBMKerning{k.First, k.Second, k.Amount});
  }
  std::sort(kernings.begin(), kernings.end(), [](const TBMKerning& a, const TBMKerning& b) {
    return std::pair(a.First, a.Second) < std::pair(b.First, b.Second);
  });
  return kernings;
}

// The outputs beyond the window's three files, made before anything is
// written; the PNG is still being deflated while those three are written.
struct TExtras {
  std::string pngName, fntName;
  std::future<std::vector<std::uint8_t>> png;
  std::vector<std::uint8_t> fnt;
  // The descriptor of the atlas, made whether or not its file is asked for.
  TBMFont descriptor;
};

// The charset whose code page the bytes were read in: DEFAULT named as the
// set it stood for, so that a reader of byte ids knows the code page.
TFontCharset UsedCharset(TFontCharset asked, int codePage) {
  if (asked != DEFAULT_CHARSET) return asked;
  for (const TCharsetFacts& entry : CharsetFacts()) {
    if (entry.Charset != DEFAULT_CHARSET && entry.Charset != OEM_CHARSET &&
        entry.Charset != SYMBOL_CHARSET && entry.CodePage == codePage) {
      return entry.Charset;
    }
  }
  return asked;
}

// True when a face's style name calls it italic or oblique.
bool IsSlanted(std::string style) {
  for (char& c : style) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos;
}

// True when some pixel of a cell is neither the background nor the font
// colour: the glyphs were drawn with smoothed edges. A face drawn from
// monochrome bitmaps has none.
bool DrawnSmooth(const TBitmap& bitmap, const TCharSizeArr& table, TColor background,
                 TColor color) {
  const std::uint32_t bg = ColorToPixel(background) & 0xFFFFFF;
  const std::uint32_t fg = ColorToPixel(color) & 0xFFFFFF;
  if (bg == fg) return true;  // nothing to tell by
  for (int code = 1; code < 256; ++code) {
    const TCharSize& cell = table[code];
    const auto right = std::min<std::uint64_t>(std::uint64_t{cell.X} + cell.W, bitmap.Width());
    const auto bottom = std::min<std::uint64_t>(std::uint64_t{cell.Y} + cell.H, bitmap.Height());
    for (std::uint64_t y = cell.Y; y < bottom; ++y) {
      const std::uint32_t* row = bitmap.ScanLine(static_cast<int>(y));
      for (std::uint64_t x = cell.X; x < right; ++x) {
        const std::uint32_t pixel = row[x] & 0xFFFFFF;
        if (pixel != bg && pixel != fg) return true;
      }
    }
  }
  return false;
}

TBMFont DescriptorOf(const TAtlasSettings& options, const TAtlas& atlas,
                     const std::string& pageFile) {
  const TFont& font = atlas.font;
  const TCoverage& coverage = *atlas.coverage;
  TBMFont fnt;
  fnt.Face = coverage.Face.Family;
  // The em height as a positive size, as the packed mode writes it: a
  // reader that takes the sign would draw the text mirrored.
  fnt.Size = std::abs(font.Height);
  fnt.Bold = (font.Style & fsBold) != 0;
  fnt.Italic = (font.Style & fsItalic) != 0 || IsSlanted(coverage.Face.StyleName);
  fnt.Unicode = options.FntIds == TFntIds::Unicode;
  fnt.Charset = UsedCharset(font.Charset, coverage.Face.CodePage);
  fnt.CharsetName = CharsetName(fnt.Charset);
  fnt.Smooth = DrawnSmooth(atlas.bitmap, atlas.table, options.Background, font.Color);
  fnt.LineHeight = coverage.LineHeight;
  fnt.Base = coverage.Ascent;
  fnt.ScaleW = atlas.bitmap.Width();
  fnt.ScaleH = atlas.bitmap.Height();
  fnt.Pages = {pageFile};
  // BMFont can only call a channel one or zero when it is full or empty
  // everywhere; any other channel is taken as the glyph.
  auto channel = [](TColor component) {
    return component == 0xFF ? kChnlOne : component == 0 ? kChnlZero : kChnlGlyph;
  };
  const TColor rgb = ColorToRGB(font.Color);
  if (options.Png) {
    // Alpha is the coverage; colour is the font colour everywhere.
    fnt.AlphaChnl = kChnlGlyph;
    fnt.RedChnl = channel(rgb & 0xFF);
    fnt.GreenChnl = channel(rgb >> 8 & 0xFF);
    fnt.BlueChnl = channel(rgb >> 16 & 0xFF);
  } else {
    // The BMP is opaque: the glyphs are drawn over the background, so a
    // component that the font colour and the background share (and no frame
    // crosses) is the same everywhere.
    fnt.AlphaChnl = kChnlOne;
    const TColor back = ColorToRGB(options.Background);
    auto drawn = [&](int shift) {
      const TColor component = rgb >> shift & 0xFF;
      if (options.Frames || component != (back >> shift & 0xFF)) return kChnlGlyph;
      return channel(component);
    };
    fnt.RedChnl = drawn(0);
    fnt.GreenChnl = drawn(8);
    fnt.BlueChnl = drawn(16);
  }
  const TCodePageTable* ids = nullptr;
  if (fnt.Unicode) ids = &CodePageTable(coverage.Face.CodePage);
  fnt.Chars = BMCharsOf(atlas.table, ids);
  fnt.Kernings = atlas.kernings;
  return fnt;
}

// The window's font settings from the options (a size in points at `dpi`),
// and the face of --font-file.
void ChooseFont(const TAtlasSettings& options, int dpi, TAtlas& atlas) {
  TFont& font = atlas.font;
  font.SetName(options.FontName);
  if (options.Pixels) {
    font.Height = -*options.Pixels;
  } else {
    font.SetSize(options.Points, dpi);
  }
  font.Style = options.Style;
  font.Charset = options.Charset;
  font.Color = options.Color;
  if (atlas.fromFile) {
    atlas.fileFace = FontFileFace(atlas.engine, options.FontFile, options.FaceIndex, font);
    font.SetName(atlas.fileFace->Family);
  }
}

// The image file name: --output, or the name the window's Save proposes.
// ESettingsError for a name that is a folder.
std::string ChooseImageName(const TAtlasSettings& options, const TFont& font) {
  const std::string path =
      options.Output.empty() ? ProposedFileName(font.Name(), options.WidthText, options.HeightText)
                             : options.Output;
  const std::string imageName = ImageFileName(path);
  if (path.ends_with("/")) {
    throw ESettingsError(TSettingId::Output,
                         OptionName(TSettingId::Output) + " " + path +
                             " names a folder; give a file name in it, such as " + path +
                             "atlas.bmp");
  }
  if (IsFolder(imageName)) {
    throw ESettingsError(TSettingId::Output, OptionName(TSettingId::Output) + " " + imageName +
                                                 " is a folder; give a file name, such as " +
                                                 imageName + "/atlas.bmp");
  }
  return imageName;
}

// The window's Redraw command, step by step, and what the atlas covers;
// CannotDraw with the line that says why not.
void Draw(const TAtlasSettings& options, TAtlas& atlas) {
  const auto cannotDraw = [](std::string message,
                             std::optional<TSettingId> setting = std::nullopt) {
    return EBuildFailure{TBuildOutcome::CannotDraw, std::move(message), setting};
  };
  try {
    atlas.bitmap.SetSize(options.Width, options.Height);
  } catch (const Exception& e) {
    throw cannotDraw(e.Message + RenderHint(e), TSettingId::Width);
  }
  // The atlas is held by now: memory that runs out while the glyphs are drawn
  // is taken by the font's own sizes, not the atlas's.
  const std::string kSmallerFont =
      "; give a smaller " + OptionName(TSettingId::Size) + " or " + OptionName(TSettingId::Pixels);
  try {
    PaintCharTable(atlas.bitmap, atlas.font, options.Background, atlas.table, options.Frames);
    const TFaceMatch face = atlas.fromFile ? *atlas.fileFace : atlas.engine.Match(atlas.font);
    atlas.coverage = CoverageOf(face, atlas.fromFile ? options.FontFile : options.FontName,
                                atlas.fromFile, atlas.bitmap.Canvas().RealizedFont(), atlas.table,
                                atlas.bitmap.Width(), atlas.bitmap.Height());
  } catch (const std::bad_alloc&) {
    throw cannotDraw(std::string("Out of system resources") + kSmallerFont, TSettingId::Size);
  } catch (const EOutOfResources& e) {
    throw cannotDraw(e.Message + kSmallerFont, TSettingId::Size);
  } catch (const Exception& e) {
    throw cannotDraw(e.Message + RenderHint(e), TSettingId::Width);
  }
}

// The PNG and the descriptor asked for. ESettingsError for a descriptor field
// the form cannot carry; other failures raise their own errors.
TExtras MakeExtras(const TAtlasSettings& options, int threads, TAtlas& atlas,
                   const std::string& imageName) {
  TExtras extras;
  extras.pngName = SiblingFileName(imageName, ".png");
  extras.fntName = SiblingFileName(imageName, IsJsonForm(options.Fnt) ? ".json" : ".fnt");
  if (options.Png) {
    // Alpha is the glyph coverage of the atlas just drawn, one byte a pixel.
    const int width = atlas.bitmap.Width(), height = atlas.bitmap.Height();
    auto encode = [plane = PaintCoveragePlane(atlas.bitmap.Canvas().RealizedFont(), atlas.table,
                                              width, height),
                   width, height, color = atlas.font.Color, threads] {
      return EncodePlanePng(plane.get(), width, height, color, false, threads);
    };
    // Deflating overlaps the syncs of the three files written first; without
    // a thread for it, it happens when the PNG is wanted.
    try {
      extras.png = std::async(std::launch::async, std::move(encode));
    } catch (const std::system_error&) {
      extras.png = std::async(std::launch::deferred, std::move(encode));
    }
  }
  extras.descriptor =
      DescriptorOf(options, atlas, BaseName(options.Png ? extras.pngName : imageName));
  if (options.Fnt != TFntForm::None) {
    try {
      extras.fnt = EncodeDescriptor(options.Fnt, extras.descriptor);
    } catch (const EFieldError& e) {
      throw FntUsageError(options.Fnt, e);
    }
  }
  return extras;
}

// The window's Save command, then the extras; the first failure ends it. A
// PNG that could not be made (it is waited for once the three files are
// written) is a failure to draw, with those files in place.
void WriteOutputs(const TAtlasSettings& options, char separator, const TAtlas& atlas,
                  const std::string& imageName, TExtras& extras,
                  const std::optional<std::vector<std::uint8_t>>& depfile) {
  // Runs that write one name at once wait for each other here, so that the
  // files they leave are one run's.
  const TFolderLock lock(FolderOf(imageName));
  std::string file;
  // The window's own three files keep its message table's words; the files
  // beside them are said in the system's.
  bool windowFile = false;
  try {
    // The depfile is made complete beside its name before the first atlas
    // file is written, so that a depfile that cannot be made stops the run
    // with the old files in place; it takes its name after the others.
    std::optional<TSideFile> depfileOut;
    if (depfile) {
      depfileOut.emplace(file = options.Depfile);
      depfileOut->Write(depfile->data(), depfile->size(), kShortWriteCode);
    }
    windowFile = true;
    SaveAtlasFiles(atlas.bitmap, atlas.table, imageName, &file, true, separator);
    windowFile = false;
    if (options.Png) {
      std::vector<std::uint8_t> png;
      try {
        png = extras.png.get();
      } catch (const Exception& e) {
        throw EBuildFailure{
            TBuildOutcome::CannotDraw,
            e.Message + "; " + imageName + " and its cell table and listing are written"};
      }
      WriteWholeFile(file = extras.pngName, png);
    }
    if (options.Fnt != TFntForm::None) WriteWholeFile(file = extras.fntName, extras.fnt);
    if (depfileOut) {
      file = options.Depfile;
      depfileOut->Close();
    }
  } catch (const EInOutError& e) {
    throw EBuildFailure{TBuildOutcome::CannotWrite,
                        WriteFailure(file, windowFile ? e.Message : SystemWords(e)),
                        TSettingId::Output};
  } catch (const Exception& e) {
    throw EBuildFailure{TBuildOutcome::CannotWrite, WriteFailure(file, e.Message),
                        TSettingId::Output};
  }
}

}  // namespace

TBuildResult BuildGridAtlas(const TBuildRequest& request, TBuildEvents& events) {
  const TAtlasSettings& options = request.Settings;

  events.Stage(TBuildStage::Font);
  TAtlas atlas(request);
  ChooseFont(options, request.Dpi, atlas);
  const std::string imageName = ChooseImageName(options, atlas.font);
  const bool writes = events.WritesFiles();
  // A grid that Glyphloom saved there is made again; anything else is
  // replaced only when asked.
  if (writes && FileExists(imageName) &&
      !MayReplace(options, imageName, !options.Force && GridWrittenByGlyphloom(imageName))) {
    throw EBuildFailure{TBuildOutcome::OutputExists,
                        imageName + " exists; give " + OptionName(TSettingId::Force) +
                            " to replace it, or another " + OptionName(TSettingId::Output),
                        TSettingId::Force};
  }

  events.Stage(TBuildStage::Glyphs);
  Draw(options, atlas);
  WarnOfStandIn(options, atlas.coverage->Face, events);
  TFaceRequest face{atlas.fromFile ? options.FontFile : "", options.FaceIndex, atlas.font};
  face.Engine = request.Engine;
  face.Controls = request.Rendering;
  Drawing([&] {
    if (options.Kerning) atlas.kernings = RowKernings(options, face, *atlas.coverage);
    if (options.Report) {
      events.Report(ReportText(*atlas.coverage) +
                    RenderingReport(EngineRenderingDescription(face), options.Kerning,
                                    atlas.kernings.size(), "",
                                    options.Kerning && EngineFaceHasTable(face, "kerx")));
    }
  });
  if (options.Strict) {
    if (auto failure = StrictFailure(*atlas.coverage)) {
      throw EBuildFailure{TBuildOutcome::StrictRefused, *failure, TSettingId::Strict};
    }
  }

  TExtras extras = Drawing([&] { return MakeExtras(options, request.Threads, atlas, imageName); });

  TBuildResult result;
  for (TAtlasFile file : kSaveOrder) result.Outputs.push_back(AtlasFileName(imageName, file));
  if (options.Png) result.Outputs.push_back(extras.pngName);
  if (options.Fnt != TFntForm::None) result.Outputs.push_back(extras.fntName);
  result.Inputs.push_back(atlas.fromFile ? options.FontFile : atlas.coverage->Face.File);
  result.Inputs.insert(result.Inputs.end(), options.SettingsFiles.begin(),
                       options.SettingsFiles.end());
  const std::optional<std::vector<std::uint8_t>> depfile = DepfileOf(options, result);

  events.Stage(TBuildStage::Writing);
  std::vector<std::string> paths = result.Outputs;
  if (depfile) paths.push_back(options.Depfile);
  if (!writes) {
    // The page the descriptor names: the PNG's coverage in the font color,
    // else the image's bitmap.
    TPageImage page;
    page.Width = atlas.bitmap.Width();
    page.Height = atlas.bitmap.Height();
    TPlaneBytes plane;
    if (options.Png) {
      plane = PaintCoveragePlane(atlas.bitmap.Canvas().RealizedFont(), atlas.table, page.Width,
                                 page.Height);
      page.Form = TPageImage::TForm::Coverage;
      page.Pixels = plane.get();
      page.Color = ColorToRGB(atlas.font.Color);
    } else {
      page.Form = TPageImage::TForm::Opaque;
      page.Pixels = reinterpret_cast<const std::uint8_t*>(atlas.bitmap.Bits());
    }
    events.Pages({page});
  } else {
    if (auto failure = MakeOutputFolders(options, paths)) {
      throw EBuildFailure{TBuildOutcome::CannotWrite, *failure, TSettingId::Output};
    }
    WriteOutputs(options, request.DecimalSeparator, atlas, imageName, extras, depfile);
  }
  // Every cell is drawn in the one face.
  result.Contents.Faces = {atlas.coverage->Face};
  result.Contents.CharFaces.assign(extras.descriptor.Chars.size(), 0);
  result.Contents.Descriptor = std::move(extras.descriptor);
  return result;
}
