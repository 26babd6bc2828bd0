// The atlas files' names and how a save replaces what is there: the proposed
// name is a plain file name whatever the face is called; a file is replaced
// with its permission bits, and through a symbolic link the file it leads to.

#include "export/AtlasFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ExportFixtures.h"
#include "platform/Bitmap.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ReadFile;
using exporttest::TTempDir;
using exporttest::WriteFile;

TEST(AtlasFiles, TheProposedNameIsAPlainFileName) {
  const struct {
    const char* face;
    const char* proposed;
  } cases[] = {
      {"MS Sans Serif", "MS Sans Serif_512x256"},
      {"../../escaped", "_._.._escaped_512x256"},
      {"/etc/passwd", "_etc_passwd_512x256"},
      {"two\nlines\ttab\x7F", "two_lines_tab__512x256"},
      {".hidden", "_hidden_512x256"},
      {"a.b", "a.b_512x256"},
      {"", "_512x256"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedFileName(c.face, "512", "256"), c.proposed) << c.face;
  }
  // The size texts are part of the name: a height box holding a path is no path.
  EXPECT_EQ(ProposedFileName("F", "512", "1/../x"), "F_512x1_.._x");
}

// Every way of writing an output that names the same files gives one stem,
// the one the layout names its files from; the page files of each layout are
// told from its other files.
TEST(AtlasFiles, OneStemNamesTheFilesOfEachLayout) {
  const struct {
    const char* output;
    TAtlasLayout layout;
    const char* stem;
  } stems[] = {
      {"a", TAtlasLayout::Grid, "a"},
      {"a.bmp", TAtlasLayout::Grid, "a"},
      {"d/a.bmp", TAtlasLayout::Grid, "d/a"},
      {"a.bmp.x", TAtlasLayout::Grid, "a.bmp.x"},
      {"a.png", TAtlasLayout::Grid, "a.png"},  // its image is a.png.bmp
      {"a", TAtlasLayout::Packed, "a"},
      {"a.fnt", TAtlasLayout::Packed, "a"},
      {"a.json", TAtlasLayout::Packed, "a"},
      {"a.png", TAtlasLayout::Packed, "a"},
      {"a.bmp", TAtlasLayout::Packed, "a.bmp"},
      {".fnt", TAtlasLayout::Packed, ".fnt"},  // no stem is left empty
  };
  for (const auto& c : stems) {
    EXPECT_EQ(AtlasFilesStem(c.output, c.layout), c.stem) << c.output;
  }
  // The grid's PNG and descriptor stand beside its image as the stem's own.
  EXPECT_EQ(AtlasFilesStem("a", TAtlasLayout::Grid) + ".fnt",
            SiblingFileName(ImageFileName("a"), ".fnt"));
  const struct {
    const char* file;
    TAtlasLayout layout;
    bool page;
  } pages[] = {
      {"d/a.bmp", TAtlasLayout::Grid, true},      {"d/a.bmp.crd", TAtlasLayout::Grid, false},
      {"d/a.png", TAtlasLayout::Grid, false},     {"d/a_0.png", TAtlasLayout::Packed, true},
      {"d/a_12.png", TAtlasLayout::Packed, true}, {"d/a_preview.png", TAtlasLayout::Packed, false},
      {"d/a.fnt", TAtlasLayout::Packed, false},
  };
  for (const auto& c : pages) EXPECT_EQ(IsPageFile(c.file, c.layout), c.page) << c.file;
}

// A 2 x 1 atlas saved over files that are already there, by whatever way
// the name reaches them.
class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { bitmap.SetSize(2, 1); }
  void Save(const std::string& imageName) { SaveAtlasFiles(bitmap, table, imageName); }

  TBitmap bitmap;
  TCharSizeArr table = exporttest::VariedTable();
  TTempDir dir;
};

TEST_F(ReplaceTest, KeepsThePermissionBitsOfEachFile) {
  const std::string image = dir / "atlas.bmp";
  const mode_t modes[] = {0640, 0604, 0755};
  for (int i = 0; i < 3; ++i) {
    const std::string file = AtlasFileName(image, kSaveOrder[i]);
    WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), modes[i]), 0);
  }
  Save(image);
  for (int i = 0; i < 3; ++i) {
    const std::string file = AtlasFileName(image, kSaveOrder[i]);
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, modes[i]) << file;
    EXPECT_NE(ReadFile(file), "old") << file;
  }
}

TEST_F(ReplaceTest, NewFilesTakeTheProcessMask) {
  const mode_t old = ::umask(027);
  Save(dir / "atlas.bmp");
  ::umask(old);
  for (TAtlasFile file : kSaveOrder) {
    struct stat info;
    ASSERT_EQ(::stat(AtlasFileName(dir / "atlas.bmp", file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

TEST_F(ReplaceTest, ASymbolicLinkStillLeadsToTheReplacedFile) {
  fs::create_directory(dir.Path() / "real");
  const std::string image = dir / "atlas.bmp";
  for (TAtlasFile file : kSaveOrder) {
    // Relative links, one of them through a second link, and one that leads
    // to no file yet.
    const std::string name = fs::path(AtlasFileName(image, file)).filename();
    if (file != TAtlasFile::Listing) WriteFile(dir.Path() / "real" / name, "old");
    if (file == TAtlasFile::CellTable) {
      fs::create_symlink("real/" + name, dir.Path() / ("hop-" + name));
      fs::create_symlink("hop-" + name, dir.Path() / name);
    } else {
      fs::create_symlink("real/" + name, dir.Path() / name);
    }
  }
  Save(image);

  TTempDir plain;
  Save(plain / "atlas.bmp");
  for (TAtlasFile file : kSaveOrder) {
    const fs::path link = AtlasFileName(image, file);
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(ReadFile(dir.Path() / "real" / link.filename()),
              ReadFile(AtlasFileName(plain / "atlas.bmp", file)))
        << link;
  }
}

TEST(AtlasFiles, AFolderThatTakesNoNewFileStillHasItsFilesReplaced) {
  const auto base = exporttest::ImmutableCapableBase();
  if (!base) GTEST_SKIP() << "no file system here honours chattr +i for this process";
  TTempDir dir(*base);
  const std::string image = dir / "atlas.bmp";
  for (TAtlasFile file : kSaveOrder) WriteFile(AtlasFileName(image, file), "old");
  ASSERT_TRUE(exporttest::SetImmutable(dir.Path(), true));
  TBitmap bitmap;
  bitmap.SetSize(2, 1);
  const TCharSizeArr table{};
  EXPECT_NO_THROW(SaveAtlasFiles(bitmap, table, image));
  exporttest::SetImmutable(dir.Path(), false);
  for (TAtlasFile file : kSaveOrder) {
    EXPECT_NE(ReadFile(AtlasFileName(image, file)), "old");
  }
  EXPECT_EQ(ReadFile(AtlasFileName(image, TAtlasFile::CellTable))->size(), sizeof table);
}

}  // namespace
