/*
 * Turns the path and face index of --font-file into a TFaceMatch. DescribeFontFile narrows the
 * path down in steps: it exists, it is a plain file, FreeType reads it, it holds the face asked
 * for. The first step that fails ends it with an EUsageError, so a match is returned only for a
 * face that FreeType has opened.
 */
#include "cli/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <memory>

#include "cli/Options.h"
#include "platform/CodePage.h"
#include "platform/RunTime.h"

namespace {

struct TLibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct TFaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

TFaceMatch DescribeFontFile(const std::string& file, int index, const TFont& font) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    throw EUsageError("--font-file " + file +
                      ": no such file; give the path of a font file (see --help)");
  }
  if (S_ISDIR(info.st_mode)) {
    throw EUsageError("--font-file " + file + " is a folder; give the path of a font file in it");
  }
  // A pipe would wait for a writer for ever and a device holds no font.
  if (!S_ISREG(info.st_mode)) {
    throw EUsageError("--font-file " + file +
                      " is not a plain file (a device or a pipe); give the path of a font file");
  }
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) throw EUsageError("cannot start FreeType to read " + file);
  std::unique_ptr<FT_LibraryRec_, TLibraryDone> library(raw);
  FT_Face face = nullptr;
  // A face index of -1 asks FreeType only whether it knows the format and how many faces the file
  // holds, so index can be checked before a face is opened with it.
  if (FT_New_Face(library.get(), file.c_str(), -1, &face) != 0) {
    throw EUsageError("--font-file " + file +
                      " is not a font FreeType can read; give a TrueType, OpenType, Type 1, "
                      "PCF or BDF file");
  }
  const FT_Long faces = face->num_faces;
  // Released by hand, since no owner holds it yet: the throw below would leak it, and the second
  // FT_New_Face overwrites the pointer.
  FT_Done_Face(face);
  if (index >= faces) {
    throw EUsageError("--face-index " + IntToStr(index) + ": " + file + " holds " +
                      IntToStr(faces) + " face(s); give an index from 0 to " + IntToStr(faces - 1));
  }
  if (FT_New_Face(library.get(), file.c_str(), index, &face) != 0) {
    throw EUsageError("--font-file " + file + ": face " + IntToStr(index) +
                      " is damaged, FreeType cannot read it; give another font file or "
                      "--face-index");
  }
  // Declared after library and so destroyed before it. FT_Done_FreeType frees the faces still
  // open, and a later FT_Done_Face would touch freed memory.
  std::unique_ptr<FT_FaceRec_, TFaceDone> owned(face);
  TFaceMatch match;
  match.File = file;
  match.Index = index;
  // FreeType leaves either name null when the font carries none, and a std::string cannot be built
  // from null.
  match.Family = face->family_name ? face->family_name : "";
  match.StyleName = face->style_name ? face->style_name : "";
  match.Substituted = false;
  match.CodePage = CodePageOfCharset(font.Charset);
  return match;
}
