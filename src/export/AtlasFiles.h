#pragma once
// The files of a saved atlas, for the window's Save command and the command
// line alike: how they are named, the order they are written in, and the
// settings a session starts with, from which the first proposed name comes.

#include <cstdint>
#include <string>
#include <vector>

#include "atlas/CharSize.h"
#include "platform/Color.h"
#include "platform/Exceptions.h"
#include "platform/OutputSet.h"
#include "platform/RunTime.h"

class TBitmap;

// The settings a session starts with: the window's controls once it is
// created, the command line's defaults.
inline constexpr const char* kStartFontName = "MS Sans Serif";
inline constexpr int kStartFontSize = 14;
inline constexpr TColor kStartFontColor = clWhite;
inline constexpr TColor kStartBackground = clBlack;
inline constexpr const char* kStartWidthText = "512";
inline constexpr const char* kStartHeightText = "256";

// How the cells are laid out: the code page grid of the window, or packed.
// The layout names the files; a setting that belongs to one layout is
// refused in the other.
enum class TAtlasLayout { Grid, Packed };

// The stem every file of an atlas is named from, for its output as given.
// The grid's: its image file N (ImageFileName) without a final ".bmp"; its
// cell table and listing are N.crd and N.txt, its PNG and descriptor the
// stem's .png and .fnt (or .json). The packed atlas's: the output without a
// final ".fnt", ".json" or ".png"; its pages are STEM_0.png ..., its
// descriptor STEM.fnt or STEM.json, its preview STEM_preview.png.
std::string AtlasFilesStem(const std::string& output, TAtlasLayout layout);

// What the preview of a packed atlas adds to its stem.
inline constexpr const char* kPreviewSuffix = "_preview.png";

// Whether `file`, one of the files an atlas of `layout` writes, holds one of
// its pages: the grid's image, a packed atlas's PNG pages (not its preview).
bool IsPageFile(const std::string& file, TAtlasLayout layout);

// The image file name N for a chosen name: the name itself when it contains
// ".bmp" (case included, anywhere in it), else the name + ".bmp".
std::string ImageFileName(const std::string& chosen);

// `name` as a plain file name: "/", control characters and a leading "." are
// each replaced with "_", so that a face's own name never leads elsewhere.
std::string PlainFileName(std::string name);

// The name proposed for a save, FACE_WxH from the face name and the size
// texts, as a plain file name.
std::string ProposedFileName(const std::string& face, const std::string& widthText,
                             const std::string& heightText);

// True when something other than a folder is named `path`.
bool FileExists(const std::string& path);

// The three files of a save, in the order they are written.
enum class TAtlasFile { Image, CellTable, Listing };
inline constexpr TAtlasFile kSaveOrder[] = {TAtlasFile::Image, TAtlasFile::CellTable,
                                            TAtlasFile::Listing};

// N for the image file, N + ".crd" and N + ".txt" for the others.
std::string AtlasFileName(const std::string& imageName, TAtlasFile file);

// Writes one of the files: the bitmap as the image file, or `table` as the
// cell table file or the coordinates listing (its floats with `separator`),
// with each writer's errors.
void WriteAtlasFile(TAtlasFile file, const TBitmap& bitmap, const TCharSizeArr& table,
                    const std::string& imageName, char separator = DecimalSeparator);

// Writes the three files in the save order. The first failure ends it: its
// exception leaves as the writer raised it, and `failed`, when given, names
// the file it was writing. The files before it are complete, the ones after
// it untouched. The save holds the lock of the image's folder (TFolderLock),
// so that saves of one name at once end with one save's files; `lockHeld`
// when the caller holds it already, for files it writes after these. The
// listing's floats with `separator`: the window's DecimalSeparator, or a
// build's own.
void SaveAtlasFiles(const TBitmap& bitmap, const TCharSizeArr& table, const std::string& imageName,
                    std::string* failed = nullptr, bool lockHeld = false,
                    char separator = DecimalSeparator);

// A file beside the image file: N with a final ".bmp" replaced by
// `extension` (".png", ".fnt"), else N + extension.
std::string SiblingFileName(const std::string& imageName, const std::string& extension);

// Writes `bytes` as the whole file `path`, with the side files' I/O check
// (EInOutError with the message table's code).
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The names of the files a packed atlas of base name N is written to: N_0.png
// ... for the pages, N.fnt or N.json for the descriptor, N_preview.png for
// the preview.
struct TPackedNames {
  std::string Base;  // N
  std::vector<std::string> Pages;
  std::string Descriptor;
  std::string Preview;
};
TPackedNames PackedFileNames(const std::string& base, int pages, bool json);

// Why the files of a packed atlas were not written: the I/O error of the
// file it concerns, with what the folder holds now.
class ESetWriteError : public EInOutError {
 public:
  ESetWriteError(const TSetFailure& failure, std::string file);

  std::string File;
  bool Replaced;   // files before it had taken their names; none after it
  bool NoNewFile;  // the folder takes no new file: nothing was written
  int Error;       // the system's errno, or the short write's code
};

// Writes the files of a packed atlas as one set (see OutputSet.h): `files`
// with the pages first, then the preview, the descriptor last. The pages
// that the descriptor it replaces named (in any of its forms) and the set
// has not are removed. ESetWriteError when it fails; a failure before the
// first file took its name leaves the folder as it was.
void WriteAtlasSet(const std::vector<TSetFile>& files);
