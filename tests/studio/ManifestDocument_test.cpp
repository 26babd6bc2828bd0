// The studio's manifest document alone, without a window: a save the
// system refuses leaves the file that was there whole and says why; a
// change undone is undone in the atlas it was made in.

#include "studio/ManifestDocument.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QSignalSpy>
#include <QString>
#include <QUndoStack>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ExportFixtures.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ReadFile;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// How the system refuses the save.
enum class TFault { ImmutableFolder, ReadOnlyMount, FileSizeLimit, FullDevice };

struct TSaveFaultCase {
  const char* Name;
  TFault Fault;
  const char* Why;  // what the message says of the cause
};

void PrintTo(const TSaveFaultCase& c, std::ostream* out) {
  *out << c.Name;
}

// The fault made real on `folder` while the object lives: Prepare before the
// old manifest is saved (a device mounted over the folder), Refuse just
// before the failing save, Allow to lift it again.
class TRefusal {
 public:
  TRefusal(TFault fault, fs::path folder) : fault_(fault), folder_(std::move(folder)) {}
  ~TRefusal() {
    Allow();
    device_.reset();
  }

  // "" when done, else why the machine cannot.
  std::string Prepare() {
    if (fault_ != TFault::FullDevice) return "";
    device_ = std::make_unique<exporttest::TSmallDevice>(folder_);
    return device_->Mounted() ? "" : "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  }
  std::string Refuse() {
    switch (fault_) {
      case TFault::ImmutableFolder:
        if (!exporttest::SetImmutable(folder_, true)) return "no immutable attribute here";
        immutable_ = true;
        return "";
      case TFault::ReadOnlyMount:
        if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
          return "cannot bind-mount here (needs CAP_SYS_ADMIN)";
        }
        mounted_ = true;
        if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
          return "cannot make a bind mount read-only here";
        }
        return "";
      case TFault::FileSizeLimit:
        // Room for a few bytes of the new text, not all of it.
        limit_ = std::make_unique<exporttest::TFileSizeLimit>(8);
        return "";
      case TFault::FullDevice:
        device_->Fill(0);
        return "";
    }
    return "";
  }
  void Allow() {
    if (immutable_) exporttest::SetImmutable(folder_, false);
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    immutable_ = mounted_ = false;
    limit_.reset();
    if (device_) {
      for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path().filename().string().starts_with(".filler-")) fs::remove(entry.path());
      }
    }
  }

 private:
  TFault fault_;
  fs::path folder_;
  bool immutable_ = false, mounted_ = false;
  std::unique_ptr<exporttest::TFileSizeLimit> limit_;
  std::unique_ptr<exporttest::TSmallDevice> device_;
};

// The files of `folder` but the fillers of a full device.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".filler-")) names.insert(name);
  }
  return names;
}

class ManifestSaveFaultTest : public ::testing::TestWithParam<TSaveFaultCase> {};

// The old manifest stays byte for byte, no stray file is left beside it, the
// message names the file and the system's reason, and the document keeps its
// changes unsaved, so that the save succeeds once the system allows it.
TEST_P(ManifestSaveFaultTest, LeavesTheOldManifestWhole) {
  const std::optional<fs::path> base = exporttest::ImmutableCapableBase();
  exporttest::TTempDir dir(base.value_or(fs::temp_directory_path()));
  const fs::path folder = dir.Path() / "fonts";
  fs::create_directory(folder);
  const QString path = QString::fromStdString((folder / "glyphloom.toml").string());
  TRefusal refusal(GetParam().Fault, folder);
  if (const std::string skip = refusal.Prepare(); !skip.empty()) GTEST_SKIP() << skip;

  TManifestDocument document;
  document.SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "ab"}}, true);
  QString error;
  ASSERT_TRUE(document.Save(path, error)) << error.toStdString();
  const std::optional<std::string> old = ReadFile(path.toStdString());
  ASSERT_TRUE(old.has_value());
  document.SetValues({{"--font-file", kDejaVu}, {"--pack", ""}, {"--chars", "abcdefgh"}}, true);
  document.Add();
  ASSERT_TRUE(document.Modified());

  if (const std::string skip = refusal.Refuse(); !skip.empty()) GTEST_SKIP() << skip;
  error.clear();
  const bool saved = document.Save(path, error);
  const std::optional<std::string> after = ReadFile(path.toStdString());
  const std::set<std::string> files = FilesIn(folder);
  refusal.Allow();

  EXPECT_FALSE(saved);
  EXPECT_EQ(after, old);
  EXPECT_EQ(files, std::set<std::string>{"glyphloom.toml"});
  EXPECT_TRUE(error.startsWith(path + ": cannot be written (")) << error.toStdString();
  EXPECT_TRUE(error.contains(GetParam().Why, Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_TRUE(document.Modified());
  EXPECT_EQ(document.Path(), path);

  ASSERT_TRUE(document.Save(path, error)) << error.toStdString();
  EXPECT_FALSE(document.Modified());
  const std::optional<std::string> again = ReadFile(path.toStdString());
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *old);
  EXPECT_NE(again->find("abcdefgh"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Studio, ManifestSaveFaultTest,
    ::testing::Values(TSaveFaultCase{"ImmutableFolder", TFault::ImmutableFolder,
                                     "Operation not permitted"},
                      TSaveFaultCase{"ReadOnlyMount", TFault::ReadOnlyMount, "is not writable"},
                      TSaveFaultCase{"FileSizeLimit", TFault::FileSizeLimit, "File too large"},
                      TSaveFaultCase{"FullDevice", TFault::FullDevice, "No space left on device"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Undo and redo change the atlas the change was made in, wherever the
// atlases before it have gone since, and say which it is.
TEST(ManifestDocumentTest, UndoChangesTheAtlasTheChangeWasMadeIn) {
  TManifestDocument document;
  document.SetValues({{"--size", "12"}}, true);
  document.Add();  // the second, with the first one's settings
  document.Add();  // the third
  document.SetValues({{"--size", "30"}}, true);
  document.SetCurrent(1);
  document.SetValues({{"--size", "20"}}, true);
  ASSERT_TRUE(document.Remove(0));
  ASSERT_EQ(document.Count(), 2);

  QSignalSpy changed(&document, &TManifestDocument::ValuesChanged);
  document.SetCurrent(1);  // the third, now second
  document.History().undo();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.front().front().toInt(), 1);
  EXPECT_EQ(document.Atlas(1).Values, (TAtlasValues{{"--size", "12"}}));
  EXPECT_EQ(document.Atlas(0).Values, (TAtlasValues{{"--size", "20"}}));
  document.History().redo();
  EXPECT_EQ(document.Atlas(1).Values, (TAtlasValues{{"--size", "30"}}));
  EXPECT_EQ(document.Atlas(0).Values, (TAtlasValues{{"--size", "20"}}));
  EXPECT_EQ(document.Atlas(0).Name, "atlas2");
}

}  // namespace
