/*
 * Derives the names of an atlas's files from one chosen name and writes them by layout. A grid
 * save goes through SaveAtlasFiles, which takes the folder's lock, clears stale temporaries and
 * calls WriteAtlasFile per file, so a failure can leave the earlier files in place. A packed atlas
 * is named by PackedFileNames and written by WriteAtlasSet, which commits its files as one set and
 * turns a failure into ESetWriteError.
 */
#include "export/AtlasFiles.h"

#include <cstring>
#include <optional>
#include <utility>

#include "export/BMFont.h"
#include "export/CellTableFile.h"
#include "export/CoordinatesListing.h"
#include "export/IOCheck.h"
#include "platform/Bitmap.h"
#include "platform/Disk.h"
#include "platform/RunTime.h"
#include "platform/Temporaries.h"

std::string ImageFileName(const std::string& chosen) {
  // A name like a.bmp.old is kept as it is, while A.BMP becomes A.BMP.bmp, the search being
  // case-sensitive.
  return chosen.find(".bmp") == std::string::npos ? chosen + ".bmp" : chosen;
}

std::string AtlasFilesStem(const std::string& output, TAtlasLayout layout) {
  if (layout == TAtlasLayout::Grid) return SiblingFileName(ImageFileName(output), "");
  for (const std::string extension : {".fnt", ".json", ".png"}) {
    // The output must be longer than the extension, so a file named just .png keeps its name
    // instead of leaving an empty stem. At most one extension goes: a.png.fnt gives a.png.
    if (output.size() > extension.size() && output.ends_with(extension)) {
      return output.substr(0, output.size() - extension.size());
    }
  }
  return output;
}

bool IsPageFile(const std::string& file, TAtlasLayout layout) {
  if (layout == TAtlasLayout::Grid) return file.ends_with(".bmp");
  return file.ends_with(".png") && !file.ends_with(kPreviewSuffix);
}

std::string PlainFileName(std::string name) {
  for (char& c : name) {
    // Compared unsigned, since a signed char would make the UTF-8 bytes from 0x80 up negative and
    // so less than 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  // Runs after the loop, so ../x has become .._x and ends as _._x; an empty name stays empty.
  if (name.starts_with('.')) name[0] = '_';
  return name;
}

std::string ProposedFileName(const std::string& face, const std::string& widthText,
                             const std::string& heightText) {
  return PlainFileName(face + "_" + widthText + "x" + heightText);
}

bool FileExists(const std::string& path) {
  const TFileStatus status = SystemDisk().Status(path);
  return status.Exists && !status.Folder;
}

std::string AtlasFileName(const std::string& imageName, TAtlasFile file) {
  switch (file) {
    case TAtlasFile::Image:
      break;
    case TAtlasFile::CellTable:
      return imageName + ".crd";
    case TAtlasFile::Listing:
      return imageName + ".txt";
  }
  return imageName;
}

void WriteAtlasFile(TAtlasFile file, const TBitmap& bitmap, const TCharSizeArr& table,
                    const std::string& imageName, char separator) {
  switch (file) {
    case TAtlasFile::Image:
      bitmap.SaveToFile(imageName);
      break;
    case TAtlasFile::CellTable:
      WriteCellTableFile(imageName, table);
      break;
    case TAtlasFile::Listing:
      WriteCoordinatesListing(imageName, table, separator);
      break;
  }
}

void SaveAtlasFiles(const TBitmap& bitmap, const TCharSizeArr& table, const std::string& imageName,
                    std::string* failed, bool lockHeld, char separator) {
  // Declared outside the if so that the lock lasts until the function returns, over the clean-up
  // and the three writes.
  std::optional<TFolderLock> lock;
  if (!lockHeld) lock.emplace(FolderOf(imageName));
  RemoveStaleTemporaries(FolderOf(imageName));
  for (TAtlasFile file : kSaveOrder) {
    try {
      WriteAtlasFile(file, bitmap, table, imageName, separator);
    } catch (...) {
      if (failed != nullptr) *failed = AtlasFileName(imageName, file);
      throw;
    }
  }
}

std::string SiblingFileName(const std::string& imageName, const std::string& extension) {
  if (imageName.ends_with(".bmp")) {
    return imageName.substr(0, imageName.size() - 4) + extension;
  }
  return imageName + extension;
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  TSideFile file(path);
  file.Write(bytes.data(), bytes.size(), kShortWriteCode);
  file.Close();
}

// A short write has no errno, so the base class gets 0 as the system's error while Error keeps
// kShortWriteCode.
ESetWriteError::ESetWriteError(const TSetFailure& failure, std::string file)
    : EInOutError(InOutCodeFromErrno(failure.Error),
                  failure.Error == kShortWriteCode ? 0 : failure.Error),
      File(std::move(file)),
      Replaced(failure.Replaced),
      NoNewFile(failure.NoNewFile),
      Error(failure.Error) {}

void WriteAtlasSet(const std::vector<TSetFile>& files) {
  TSetCommit commit;
  commit.Files = files;
  commit.NamedByDescriptor = BMFontPageNames;
  commit.ShortCode = kShortWriteCode;
  if (const auto failure = CommitOutputSet(commit)) {
    // The failure's File is an index into the set, and commit.Files has the same order as files.
    throw ESetWriteError(*failure, files[failure->File].Path);
  }
}

TPackedNames PackedFileNames(const std::string& base, int pages, bool json) {
  TPackedNames names;
  names.Base = base;
  // The binary descriptor holds page names of one length, so numbers are
  // given as many digits as the last one has: N_00.png ... N_11.png.
  const std::size_t digits = IntToStr(pages - 1).size();
  for (int i = 0; i < pages; ++i) {
    std::string number = IntToStr(i);
    // With 12 pages digits is 2, so 3 becomes 03; with one page it is 1 and 0 stays as it is.
    number.insert(0, digits - number.size(), '0');
    names.Pages.push_back(base + "_" + number + ".png");
  }
  names.Descriptor = base + (json ? ".json" : ".fnt");
  names.Preview = base + kPreviewSuffix;
  return names;
}
