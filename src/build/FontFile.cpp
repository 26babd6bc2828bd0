/*
 * Turns a font path and a face index into the description of that face, or into an ESettingsError
 * worded for the setting that gave them. The path's status is tested first, so that
 * DescribeFontFile is called only for what was found to be a plain file. Its reasons for failing
 * are then translated one by one, and only a wrong index may be blamed on a different setting than
 * the path.
 */
#include "build/FontFile.h"

#include <cerrno>

#include "platform/Disk.h"
#include "platform/FontCatalogue.h"
#include "platform/RunTime.h"
#include "settings/AtlasSettings.h"

TFaceMatch FontFileFace(TFaceEngine& engine, const std::string& file, int index, const TFont& font,
                        TSettingId setting) {
  const std::string option = OptionName(setting);
  // The face of a --font-file is its own setting; a fallback's is in its path.
  const bool ownIndex = setting == TSettingId::FontFile;
  const TSettingId indexSetting = ownIndex ? TSettingId::FaceIndex : setting;
  // With index 3 the text is the index option and 3 for a --font-file, but the setting's own
  // option and a.ttf:3 for a fallback given as a.ttf.
  const std::string indexOption = ownIndex
                                      ? OptionName(TSettingId::FaceIndex) + " " + IntToStr(index)
                                      : option + " " + file + ":" + IntToStr(index);
  const TFileStatus status = SystemDisk().Status(file);
  // Tested before plain absence, since a link loop also has Exists false and would otherwise be
  // reported as no such file.
  if (!status.Exists && status.Error == ELOOP) {
    throw ESettingsError(
        setting, option + " " + file +
                     ": too many levels of symbolic links (a link that leads back to itself); "
                     "give the path of a font file");
  }
  if (!status.Exists) {
    throw ESettingsError(setting, option + " " + file +
                                      ": no such file; give the path of a font file (see " +
                                      OptionName(TSettingId::Help) + ")");
  }
  if (status.Folder) {
    throw ESettingsError(setting,
                         option + " " + file + " is a folder; give the path of a font file in it");
  }
  // A pipe would wait for a writer for ever and a device holds no font.
  if (!status.Regular) {
    throw ESettingsError(
        setting, option + " " + file +
                     " is not a plain file (a device or a pipe); give the path of a font file");
  }
  try {
    return DescribeFontFile(file, index, font, engine);
  } catch (const EFontFileError& e) {
    switch (e.Reason) {
      case EFontFileError::kNotAFont:
        throw ESettingsError(
            setting, option + " " + file +
                         " is not a font FreeType can read; give a TrueType, OpenType, Type 1, "
                         "PCF or BDF file");
      case EFontFileError::kNoSuchFace:
        throw ESettingsError(indexSetting,
                             indexOption + ": " + file + " holds " + IntToStr(e.Faces) +
                                 " face(s); give an index from 0 to " + IntToStr(e.Faces - 1));
      // Leaves the switch for the throw below it, so the catch block cannot end without an error
      // and the function returns only from the try.
      case EFontFileError::kDamagedFace:
        break;
    }
    throw ESettingsError(setting,
                         option + " " + file + ": face " + IntToStr(index) +
                             " is damaged, FreeType cannot read it; give another font file or " +
                             (ownIndex ? OptionName(TSettingId::FaceIndex) : "face (PATH:N)"));
  }
}
