#include "build/FontFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/FontCatalogue.h"
#include "platform/RunTime.h"
#include "settings/AtlasSettings.h"

TFaceMatch FontFileFace(const std::string& file, int index, const TFont& font,
                        const std::string& option) {
  const std::string indexOption = option == "--font-file"
                                      ? "--face-index " + IntToStr(index)
                                      : option + " " + file + ":" + IntToStr(index);
  struct stat info;
  if (::stat(file.c_str(), &info) != 0 && errno == ELOOP) {
    throw ESettingsError(option + " " + file +
                         ": too many levels of symbolic links (a link that leads back to itself); "
                         "give the path of a font file");
  }
  if (::stat(file.c_str(), &info) != 0) {
    throw ESettingsError(option + " " + file +
                         ": no such file; give the path of a font file (see --help)");
  }
  if (S_ISDIR(info.st_mode)) {
    throw ESettingsError(option + " " + file + " is a folder; give the path of a font file in it");
  }
  // A pipe would wait for a writer for ever and a device holds no font.
  if (!S_ISREG(info.st_mode)) {
    throw ESettingsError(option + " " + file +
                         " is not a plain file (a device or a pipe); give the path of a font file");
  }
  try {
    return DescribeFontFile(file, index, font);
  } catch (const EFontFileError& e) {
    switch (e.Reason) {
      case EFontFileError::kNotAFont:
        throw ESettingsError(option + " " + file +
                             " is not a font FreeType can read; give a TrueType, OpenType, Type 1, "
                             "PCF or BDF file");
      case EFontFileError::kNoSuchFace:
        throw ESettingsError(indexOption + ": " + file + " holds " + IntToStr(e.Faces) +
                             " face(s); give an index from 0 to " + IntToStr(e.Faces - 1));
      case EFontFileError::kDamagedFace:
        break;
    }
    throw ESettingsError(option + " " + file + ": face " + IntToStr(index) +
                         " is damaged, FreeType cannot read it; give another font file or " +
                         (option == "--font-file" ? "--face-index" : "face (PATH:N)"));
  }
}
