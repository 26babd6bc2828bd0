// The Save command: the proposed name, the image file name, the question
// before an existing image is replaced, the three files and their order, and
// what each failure leaves.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "../ExportFixtures.h"
#include "SaveDriver.h"
#include "WindowFixture.h"

namespace {

const std::string kQuestion = "Внимание, файл уже существует!|Такой файл уже существует, заменить?";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

class SaveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  std::string In(const std::string& name) {
    return dir.filePath(QString::fromStdString(name)).toStdString();
  }
  SaveRun Save(const std::string& path, bool yes = true) {
    return RunSave(form->Button3, path, yes);
  }
  QStringList Files() {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // The image file matches the bitmap pixel for pixel and the cell table
  // file the table byte for byte.
  void ExpectSavedAtlas(const std::string& image) {
    const QImage read(QString::fromStdString(image), "BMP");
    ASSERT_FALSE(read.isNull());
    const TBitmap& bitmap = Bitmap();
    ASSERT_EQ(read.width(), bitmap.Width());
    ASSERT_EQ(read.height(), bitmap.Height());
    for (int y = 0; y < read.height(); ++y) {
      for (int x = 0; x < read.width(); ++x) {
        ASSERT_EQ(read.pixel(x, y) & 0xFFFFFF, bitmap.ScanLine(y)[x] & 0xFFFFFF) << x << "," << y;
      }
    }
    const std::string table = Read(image + ".crd");
    ASSERT_EQ(table.size(), sizeof CharSizes);
    EXPECT_EQ(std::memcmp(table.data(), CharSizes.data(), sizeof CharSizes), 0);
    EXPECT_TRUE(Read(image + ".txt").starts_with("Font coordinates:\r\n"));
  }

  QTemporaryDir dir;
};

TEST_F(SaveTest, ProposesFaceAndSizesAndLeavesTheNameToTheCommand) {
  const SaveRun run = Save("");
  EXPECT_EQ(run.proposed, "MS Sans Serif_512x256");
  EXPECT_EQ(run.nameFilters, QStringList{"*.bmp"});
  EXPECT_FALSE(run.confirmsOverwrite);
  EXPECT_TRUE(run.defaultSuffix.isEmpty());
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(SaveTest, ProposesTheNameAfreshAtEveryUse) {
  EXPECT_TRUE(Save(In("atlas")).errors.empty());
  // Not the path chosen before: the name of the face and the current texts.
  EXPECT_EQ(Save("").proposed, "MS Sans Serif_512x256");
  form->cbWidth->SetText("1024");
  form->cbHeight->SetText("64");
  EXPECT_EQ(Save("").proposed, "MS Sans Serif_1024x64");
}

TEST_F(SaveTest, TheDialogOpensInTheFolderLastSavedTo) {
  EXPECT_EQ(Save("").folder, QDir::currentPath().toStdString());
  ASSERT_TRUE(QDir(dir.path()).mkdir("maps"));
  EXPECT_TRUE(Save(In("maps/atlas")).errors.empty());
  EXPECT_EQ(Save("").folder, In("maps"));  // a cancel keeps it
  EXPECT_EQ(Save("").folder, In("maps"));
  EXPECT_TRUE(Save(In("second")).errors.empty());
  EXPECT_EQ(Save("").folder, dir.path().toStdString());
}

TEST_F(SaveTest, ALongProposalIsCutToTheNameBufferAfterAWholeCharacter) {
  struct LongCase {
    std::string height;
    std::string proposed;  // 259 bytes at most
  };
  const std::string start = "MS Sans Serif_512x";  // 18 bytes
  const auto repeat = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  const LongCase cases[] = {
      {repeat("a", 300), start + repeat("a", 241)},
      // Two bytes each: the 241 bytes left would end inside one.
      {repeat("\u00e4", 200), start + repeat("\u00e4", 120)},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.height.substr(0, 2));
    {
      ErrorBoxes boxes;
      form->cbHeight->SetText(c.height);
      ASSERT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_EQ(Save("").proposed, c.proposed);
  }
}

// At its size as it opens, the save dialog shows every column of its file
// list whole: none cut at the right, none narrower than its heading and
// the widest entry it shows.
TEST_F(SaveTest, TheDialogShowsItsColumnsWhole) {
  Write(In("an atlas with a rather long name_512x256.bmp"), "BM");
  Write(In("atlas.bmp"), "BM");
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  bool seen = false;
  ModalDriver driver([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    // The folder is read in the background; the entries come in later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 2; }));
    const QHeaderView* header = list->header();
    // A window manager resizes the dialog a moment after it is asked to.
    const bool fits =
        QTest::qWaitFor([&] { return header->length() <= list->viewport()->width(); }, 5000);
    seen = list->isVisible();
    int shown = 0;
    for (int column = 0; column < header->count(); ++column) {
      if (header->isSectionHidden(column)) continue;
      ++shown;
      int wanted = header->sectionSizeHint(column);
      QStyleOptionViewItem option;
      option.initFrom(list);
      const QAbstractItemModel* model = list->model();
      for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex entry = model->index(row, column, list->rootIndex());
        wanted =
            std::max(wanted, list->itemDelegateForIndex(entry)->sizeHint(option, entry).width());
      }
      EXPECT_GE(header->sectionSize(column), wanted) << "column " << column << " is cut";
    }
    EXPECT_GE(shown, 4);
    EXPECT_TRUE(fits) << "the columns run past the list: " << header->length() << " > "
                      << list->viewport()->width();
    dialog->reject();
  });
  form->Button3Click(form->Button3);
  EXPECT_TRUE(seen);
}

TEST_F(SaveTest, ImageFileNameGetsBmpUnlessThePathHoldsIt) {
  struct NameCase {
    const char* typed;
    const char* image;
  };
  const NameCase cases[] = {
      {"atlas", "atlas.bmp"},         {"atlas.bmp", "atlas.bmp"},
      {"atlas.BMP", "atlas.BMP.bmp"}, {"atlas.png", "atlas.png.bmp"},
      {"atlas.bmpx", "atlas.bmpx"},   {"maps.bmp/atlas", "maps.bmp/atlas"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    QTemporaryDir where;
    QDir(where.path()).mkdir("maps.bmp");
    const std::string typed = where.filePath(c.typed).toStdString();
    const std::string image = where.filePath(c.image).toStdString();
    const SaveRun run = Save(typed);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_TRUE(run.questions.empty());
    ExpectSavedAtlas(image);
    QStringList all;
    for (const QString& sub : {QString("."), QString("maps.bmp")}) {
      for (const QString& f : QDir(where.filePath(sub)).entryList(QDir::Files)) {
        all << QDir::cleanPath(sub + "/" + f);
      }
    }
    all.sort();
    QStringList expected = {QString(c.image), QString(c.image) + ".crd", QString(c.image) + ".txt"};
    expected.sort();
    EXPECT_EQ(all, expected);
  }
}

TEST_F(SaveTest, AnExistingImageIsReplacedOnlyOnYes) {
  const std::string image = In("atlas.bmp");
  for (const std::string& name : {image, image + ".crd", image + ".txt"}) Write(name, "old");

  SaveRun run = Save(In("atlas"), false);
  EXPECT_EQ(run.questions, std::vector<std::string>{kQuestion});
  for (const std::string& name : {image, image + ".crd", image + ".txt"}) {
    EXPECT_EQ(Read(name), "old") << name;
  }

  run = Save(In("atlas"), true);
  EXPECT_EQ(run.questions, std::vector<std::string>{kQuestion});
  EXPECT_TRUE(run.errors.empty());
  ExpectSavedAtlas(image);
}

TEST_F(SaveTest, SideFilesAloneAreReplacedWithoutAQuestion) {
  const std::string image = In("atlas.bmp");
  Write(image + ".crd", "old");
  Write(image + ".txt", "old");
  const SaveRun run = Save(image);
  EXPECT_TRUE(run.questions.empty());
  ExpectSavedAtlas(image);
}

TEST_F(SaveTest, SavingTwiceUnderOneNameAsksTheSecondTime) {
  EXPECT_TRUE(Save(In("atlas")).questions.empty());
  EXPECT_EQ(Save(In("atlas")).questions, std::vector<std::string>{kQuestion});
}

TEST_F(SaveTest, CancelWritesNothing) {
  const Atlas before = Current();
  const SaveRun run = Save("");
  EXPECT_TRUE(run.errors.empty());
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_TRUE(SamePixels(Current(), before));
}

TEST_F(SaveTest, AFolderOfTheImagesNameCannotBeCreated) {
  const std::string image = In("atlas.bmp");
  ASSERT_TRUE(QDir(dir.path()).mkdir("atlas.bmp"));
  const SaveRun run = Save(In("atlas"));
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(run.errors, std::vector<std::string>{"Cannot create file " + image + "."});
  EXPECT_EQ(Files(), QStringList{"atlas.bmp"});
  EXPECT_TRUE(QDir(QString::fromStdString(image)).isEmpty());
}

// The question and the error after a failed save: both owned by the main
// window, centred over it and as wide as their captions.
TEST_F(SaveTest, MessageBoxesStandOverTheMainWindow) {
  form->show();
  form->move(40, 30);
  Write(In("atlas.bmp"), "old");
  ASSERT_TRUE(QDir(dir.path()).mkdir("atlas.bmp.crd"));
  const SaveRun run = Save(In("atlas"));
  ASSERT_EQ(run.questions.size(), 1u);
  ASSERT_EQ(run.errors.size(), 1u);
  ASSERT_EQ(run.owners.size(), 2u);
  for (std::size_t i = 0; i < run.owners.size(); ++i) {
    EXPECT_EQ(run.owners[i], form) << i;
    EXPECT_LE(run.offsets[i].manhattanLength(), 2) << i;
    EXPECT_TRUE(run.captionsFit[i]) << i;
  }
}

// Each file of the three stands in the way in turn: the first failure ends the
// command with its message, the files before it are complete and the files
// after it are not touched. The order is image, cell table, listing.
TEST_F(SaveTest, TheFirstFailureEndsTheSaveInTheOrderOfTheThreeFiles) {
  enum Obstacle { kFolder, kFullDevice };
  struct FailureCase {
    const char* name;
    const char* suffix;  // of the file in the way: "", ".crd" or ".txt"
    Obstacle obstacle;
    const char* error;  // "%s" stands for the image file name
    int filesBefore;    // the files of the three written before the failure
  };
  const FailureCase cases[] = {
      {"image is a folder", "", kFolder, "Cannot create file %s.", 0},
      {"image on a full device", "", kFullDevice, "Stream write error.", 0},
      {"cell table is a folder", ".crd", kFolder, "File access denied.", 1},
      {"listing is a folder", ".txt", kFolder, "File access denied.", 2},
      {"listing on a full device", ".txt", kFullDevice, "I/O error 28.", 2},
  };
  const std::string suffixes[] = {"", ".crd", ".txt"};
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir where;
    const std::string image = where.filePath("atlas.bmp").toStdString();
    const std::string blocked = image + c.suffix;
    if (c.obstacle == kFolder) {
      ASSERT_TRUE(QDir().mkdir(QString::fromStdString(blocked)));
    } else {
      ASSERT_TRUE(QFile::link("/dev/full", QString::fromStdString(blocked)));
    }
    const bool wasRedrawn = Redraws([&] {
      const SaveRun run = Save(where.filePath("atlas").toStdString(), true);
      std::string error = c.error;
      if (const std::size_t at = error.find("%s"); at != std::string::npos) {
        error.replace(at, 2, image);
      }
      EXPECT_EQ(run.errors, std::vector<std::string>{error});
    });
    EXPECT_FALSE(wasRedrawn);
    for (int i = 0; i < 3; ++i) {
      const std::string file = image + suffixes[i];
      if (file == blocked) continue;
      SCOPED_TRACE(file);
      if (i >= c.filesBefore) {
        EXPECT_FALSE(Exists(file));
      } else if (i == 0) {
        EXPECT_EQ(static_cast<std::size_t>(QFileInfo(QString::fromStdString(file)).size()),
                  54 + 512 * 256 * 4u);
      } else if (i == 1) {
        EXPECT_EQ(Read(file).size(), sizeof CharSizes);
      }
    }
  }
}

TEST_F(SaveTest, TheQuestionIsAskedInRussianWithYesAsTheDefault) {
  const std::string image = In("atlas.bmp");
  Write(image, "old");
  bool asked = false;
  ModalDriver driver([&](QWidget* w) {
    if (qobject_cast<QFileDialog*>(w) != nullptr) {
      auto* name = w->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(image));
      QTest::keyClick(name, Qt::Key_Return);
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->objectName(), "questionBox");
    asked = true;
    EXPECT_EQ(box->windowTitle(), QString("Внимание, файл уже существует!"));
    EXPECT_EQ(box->text(), QString("Такой файл уже существует, заменить?"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->parentWidget(), form);  // owned by the main window
    QStringList texts;
    for (const QAbstractButton* button : box->buttons()) texts << button->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Да", "Нет"}));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QString("Да"));
    // Enter answers with the default button: Yes.
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  EXPECT_TRUE(asked);
  ExpectSavedAtlas(image);
}

// A file that even root may not replace: the immutable attribute.
bool MakeImmutable(const std::string& path, bool on) {
  QProcess chattr;
  chattr.start("chattr", {on ? "+i" : "-i", QString::fromStdString(path)});
  return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit &&
         chattr.exitCode() == 0;
}

TEST_F(SaveTest, ACellTableFileThatMayNotBeReplacedStopsBeforeTheListing) {
  // Temporary file systems often lack the attribute; try the build folder.
  QTemporaryDir where(QStringLiteral(QT_TESTCASE_BUILDDIR "/save-XXXXXX"));
  ASSERT_TRUE(where.isValid());
  const std::string image = where.filePath("atlas.bmp").toStdString();
  Write(image + ".crd", "old");
  if (!MakeImmutable(image + ".crd", true)) {
    GTEST_SKIP() << "chattr +i is not supported here, so no file is write-protected for root";
  }
  const SaveRun run = Save(where.filePath("atlas").toStdString());
  MakeImmutable(image + ".crd", false);
  EXPECT_EQ(run.errors, std::vector<std::string>{"File access denied."});
  EXPECT_EQ(static_cast<std::size_t>(QFileInfo(QString::fromStdString(image)).size()),
            54 + 512 * 256 * 4u);
  EXPECT_EQ(Read(image + ".crd"), "old");
  EXPECT_FALSE(Exists(image + ".txt"));
}

TEST_F(SaveTest, SavesWhatAFailedRedrawLeft) {
  {
    ErrorBoxes boxes;
    form->cbHeight->SetText("abc");
    ASSERT_EQ(boxes.texts.size(), 1u);
  }
  const SaveRun run = Save(In("failed"));
  EXPECT_TRUE(run.proposed.ends_with("xabc")) << run.proposed;
  EXPECT_TRUE(run.errors.empty());
  ExpectSavedAtlas(In("failed.bmp"));
  EXPECT_EQ(QImage(QString::fromStdString(In("failed.bmp"))).size(), QSize(512, 256));
}

TEST_F(SaveTest, ASizeOfZeroGivesAnEmptyImageAndBothSideFiles) {
  {
    ErrorBoxes boxes;
    form->cbWidth->SetText("0");
    ASSERT_EQ(boxes.texts.size(), 1u);
  }
  const SaveRun run = Save(In("zero"));
  EXPECT_TRUE(run.errors.empty());
  EXPECT_EQ(Read(In("zero.bmp")), "");
  EXPECT_EQ(Read(In("zero.bmp.crd")).size(), sizeof CharSizes);
  EXPECT_TRUE(Exists(In("zero.bmp.txt")));
}

TEST_F(SaveTest, FramesAsPaintedAreSaved) {
  form->cbShowRect->setChecked(true);
  const Atlas framed = Current();
  const SaveRun run = Save(In("framed"));
  EXPECT_TRUE(run.errors.empty());
  ExpectSavedAtlas(In("framed.bmp"));
  EXPECT_TRUE(SamePixels(Current(), framed));  // the command never redraws
}

}  // namespace

namespace {

// The face's own name is proposed as a plain file name.
TEST_F(SaveTest, ProposesAPlainFileNameForAnyFaceName) {
  form->FontDialog->Font.SetName("../../etc\nx");
  EXPECT_EQ(Save("").proposed, "_._.._etc_x_512x256");
}

// Real faults at each of the three files, with old files at every name: the
// error of the failing file, the files before it complete, the failing one
// and the ones after it as they were, and no new file left behind.
TEST_F(SaveTest, AFaultKeepsTheOldFileAndEndsTheSave) {
  enum Fault { kFifo, kFullDevice, kSizeLimit };
  struct FaultCase {
    const char* name;
    int step;  // 0 image, 1 cell table, 2 listing
    Fault fault;
    const char* error;  // "%s" stands for the image file name
  };
  const FaultCase cases[] = {
      {"image is a FIFO", 0, kFifo, "Cannot create file %s."},
      {"cell table is a FIFO", 1, kFifo, "I/O error 6."},
      {"listing is a FIFO", 2, kFifo, "I/O error 6."},
      {"image on a full device", 0, kFullDevice, "Stream write error."},
      {"listing on a full device", 2, kFullDevice, "I/O error 28."},
      {"image beyond the size limit", 0, kSizeLimit, "Stream write error."},
  };
  const std::string suffixes[] = {"", ".crd", ".txt"};
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir where;
    std::optional<exporttest::TSmallDevice> device;
    if (c.fault == kFullDevice) {
      device.emplace(where.path().toStdString());
      if (!device->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
    }
    const std::string image = where.filePath("atlas.bmp").toStdString();
    for (const std::string& suffix : suffixes) Write(image + suffix, "old");
    const std::string blocked = image + suffixes[c.step];
    std::optional<exporttest::TFileSizeLimit> limit;
    if (c.fault == kFifo) {
      ::unlink(blocked.c_str());
      ASSERT_EQ(::mkfifo(blocked.c_str(), 0644), 0);
    } else if (c.fault == kFullDevice) {
      // The image takes 129 pages, the cell table 2, the listing more than 2;
      // each file replaced frees its old one's page.
      device->Fill(c.step == 0 ? 1 : 131);
    }

    std::string error = c.error;
    if (const std::size_t at = error.find("%s"); at != std::string::npos) {
      error.replace(at, 2, image);
    }
    if (c.fault == kSizeLimit) limit.emplace(100000);
    const SaveRun run = Save(where.filePath("atlas").toStdString(), true);
    limit.reset();
    EXPECT_EQ(run.errors, std::vector<std::string>{error});

    for (int i = 0; i < 3; ++i) {
      const std::string file = image + suffixes[i];
      SCOPED_TRACE(file);
      if (file == blocked && c.fault == kFifo) {
        struct stat info;
        EXPECT_TRUE(::stat(file.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
      } else if (i >= c.step) {
        EXPECT_EQ(Read(file), "old");
      } else {
        EXPECT_EQ(Read(file).size(), i == 0 ? 54 + 512 * 256 * 4u : sizeof CharSizes);
      }
    }
    for (const QString& name : QDir(where.path()).entryList(QDir::Files | QDir::Hidden)) {
      EXPECT_FALSE(name.startsWith(".glyphloom-")) << name.toStdString();
    }
  }
}

}  // namespace
