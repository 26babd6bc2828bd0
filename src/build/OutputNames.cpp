/*
 * Works out from the settings which files each atlas of a manifest would write, and refuses the
 * manifest when two atlases could write the same one. FilesAnAtlasWrites lists the names, with
 * numbered pages held as one pattern of prefix, digits and suffix. CanBeOneFile decides whether
 * two entries can meet, and RefuseSharedFiles asks it for each atlas against those before it,
 * throwing at the first clash.
 */
#include "build/OutputNames.h"

#include <filesystem>

#include "export/AtlasFiles.h"
#include "platform/RunTime.h"

namespace {

namespace fs = std::filesystem;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The folder of `path` with its links followed as far as it exists.
std::string ResolvedFolder(const std::string& path) {
  // The error code keeps a file system failure from throwing: the folder then stays as the last
  // step that worked left it. Going through the absolute path gives a bare a.png a folder too, the
  // current one.
  std::error_code error;
  fs::path folder = fs::absolute(fs::path(path), error).parent_path();
  if (error) folder = fs::path(path).parent_path();
  const fs::path resolved = fs::weakly_canonical(folder, error);
  return (error ? folder : resolved).lexically_normal().string();
}

TWrittenName Named(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return {ResolvedFolder(path), name, "", false, name};
}

// A numbered name that `name` is one of.
bool InFamily(const TWrittenName& family, const std::string& name) {
  // The strict size test demands at least one digit and keeps the length given to substr from
  // wrapping below zero: for a_ and .png, a_12.png passes with 12 in the middle, a_.png does not.
  return name.size() > family.Name.size() + family.Suffix.size() && name.starts_with(family.Name) &&
         name.ends_with(family.Suffix) &&
         AllDigits(std::string_view(name).substr(
             family.Name.size(), name.size() - family.Name.size() - family.Suffix.size()));
}

}  // namespace

std::vector<TWrittenName> FilesAnAtlasWrites(const TAtlasSettings& options) {
  std::vector<TWrittenName> files;
  const std::string stem = AtlasFilesStem(options.Output, options.Layout);
  const std::string descriptor = stem + (options.Fnt == TFntForm::Json ? ".json" : ".fnt");
  if (options.Layout == TAtlasLayout::Packed) {
    TWrittenName pages = Named(stem);
    pages.Name += "_";
    pages.Suffix = ".png";
    pages.Numbered = true;
    pages.Shown = pages.Name + "*.png";
    files.push_back(pages);
    files.push_back(Named(descriptor));
    if (options.Preview) files.push_back(Named(stem + kPreviewSuffix));
  } else {
    const std::string image = ImageFileName(options.Output);
    for (TAtlasFile file : kSaveOrder) files.push_back(Named(AtlasFileName(image, file)));
    if (options.Png) files.push_back(Named(stem + ".png"));
    if (options.Fnt != TFntForm::None) files.push_back(Named(descriptor));
  }
  if (!options.Depfile.empty()) files.push_back(Named(options.Depfile));
  return files;
}

bool CanBeOneFile(const TWrittenName& a, const TWrittenName& b) {
  if (a.Folder != b.Folder) return false;
  if (!a.Numbered && !b.Numbered) return a.Name == b.Name;
  if (!a.Numbered) return InFamily(b, a.Name);
  if (!b.Numbered) return InFamily(a, b.Name);
  // Two families meet where one's prefix is the other's and digits, with one suffix.
  if (a.Suffix != b.Suffix) return false;
  const TWrittenName& shorter = a.Name.size() <= b.Name.size() ? a : b;
  const TWrittenName& longer = a.Name.size() <= b.Name.size() ? b : a;
  // Equal sizes need their own test because AllDigits refuses an empty rest. Prefixes p and p1
  // meet, as p12 belongs to both; a_ and a_1_ do not, as the rest 1_ is not all digits.
  return longer.Name.starts_with(shorter.Name) &&
         (longer.Name.size() == shorter.Name.size() ||
          AllDigits(std::string_view(longer.Name).substr(shorter.Name.size())));
}

void RefuseSharedFiles(const TManifest& manifest) {
  std::vector<std::vector<TWrittenName>> written;
  for (const TManifestAtlas& atlas : manifest.Atlases) {
    std::vector<TWrittenName> files = FilesAnAtlasWrites(atlas.Options);
    for (std::size_t before = 0; before < written.size(); ++before) {
      for (const TWrittenName& file : files) {
        for (const TWrittenName& other : written[before]) {
          if (!CanBeOneFile(file, other)) continue;
          const TManifestAtlas& first = manifest.Atlases[before];
          // Shows the definite name where one side has it: a_*.png against a_3.png is reported as
          // a_3.png.
          const std::string& shown = file.Numbered ? other.Shown : file.Shown;
          throw ESettingsError(TSettingId::Output,
                               "the atlas '" + atlas.Name + "' writes " + shown +
                                   ", which the atlas '" + first.Name + "' at line " +
                                   IntToStr(first.Line) +
                                   " writes too; give each atlas an output of its own")
              .At({.File = manifest.Path, .Line = atlas.Line});
        }
      }
    }
    // Added after the comparison, so an atlas is not checked against itself, and once per atlas,
    // so an index into written also fits manifest.Atlases.
    written.push_back(std::move(files));
  }
}
