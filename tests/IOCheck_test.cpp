#include "export/IOCheck.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Exceptions.h"

namespace {

// The table's message is what the window's own files say; SystemWords is
// what the files beside them say: the system's words where the table has
// only a number.
TEST(IOCheck, SystemErrorsBecomeTheCodesAndMessagesOfTheTable) {
  struct {
    int err;
    int code;
    const char* message;
    const char* words;
  } cases[] = {
      {ENOENT, 3, "Invalid filename", "Invalid filename"},
      {ENOTDIR, 3, "Invalid filename", "Invalid filename"},
      {ENAMETOOLONG, 3, "Invalid filename", "Invalid filename"},
      {EMFILE, 4, "Too many open files", "Too many open files"},
      {ENFILE, 4, "Too many open files", "Too many open files"},
      {EACCES, 5, "File access denied", "File access denied"},
      {EPERM, 5, "File access denied", "File access denied"},
      {EISDIR, 5, "File access denied", "File access denied"},
      {EROFS, 5, "File access denied", "File access denied"},
      {ETXTBSY, 5, "File access denied", "File access denied"},
      {EFBIG, 27, "I/O error 27", "File too large"},
      {ENOSPC, 28, "I/O error 28", "No space left on device"},
      {EDQUOT, EDQUOT, "I/O error 122", "Disk quota exceeded"},
      {EIO, 29, "I/O error 29", "Input/output error"},  // never "File access denied"
  };
  for (const auto& c : cases) {
    try {
      InOutCheck(c.err);
      ADD_FAILURE() << "no error for errno " << c.err;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code) << "errno " << c.err;
      EXPECT_EQ(e.Message, c.message) << "errno " << c.err;
      EXPECT_EQ(SystemWords(e), c.words) << "errno " << c.err;
    }
  }
  EXPECT_NO_THROW(InOutCheck(0));
}

TEST(IOCheck, RunTimeCodesHaveTheirOwnMessages) {
  EXPECT_EQ(EInOutError(2).Message, "File not found");
  EXPECT_EQ(EInOutError(100).Message, "Read beyond end of file");
  EXPECT_EQ(EInOutError(kShortWriteCode).Message, "Disk full");
  EXPECT_EQ(EInOutError(106).Message, "Invalid numeric input");
  // A code raised with no errno behind it keeps the table's words.
  EXPECT_EQ(SystemWords(EInOutError(28)), "I/O error 28");
}

}  // namespace
