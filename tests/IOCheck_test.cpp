/*
 * Checks how errno values become EInOutError codes and messages, first thrown by InOutCheck, then
 * with the exception built straight from a code.
 */
#include "export/IOCheck.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Exceptions.h"

namespace {

// Linux numbers EIO as 5, which is also the code for denied access here, so it must come out as
// 29; ENOSPC and EDQUOT keep their own numbers, 28 and 122.
TEST(IOCheck, SystemErrorsBecomeTheCodesAndMessagesOfTheTable) {
  struct {
    int err;
    int code;
    const char* message;
  } cases[] = {
      {ENOENT, 3, "Invalid filename"},
      {ENOTDIR, 3, "Invalid filename"},
      {ENAMETOOLONG, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"},
      {ENFILE, 4, "Too many open files"},
      {EACCES, 5, "File access denied"},
      {EPERM, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},
      {EROFS, 5, "File access denied"},
      {ETXTBSY, 5, "File access denied"},
      {ENOSPC, 28, "I/O error 28"},
      {EDQUOT, EDQUOT, "I/O error 122"},
      {EIO, 29, "I/O error 29"},  // never "File access denied"
  };
  for (const auto& c : cases) {
    try {
      InOutCheck(c.err);
      // Reached only when InOutCheck returns without throwing; the remaining rows are still tried.
      ADD_FAILURE() << "no error for errno " << c.err;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code) << "errno " << c.err;
      EXPECT_EQ(e.Message, c.message) << "errno " << c.err;
    }
  }
  // Zero means no error, so success must pass silently.
  EXPECT_NO_THROW(InOutCheck(0));
}

TEST(IOCheck, RunTimeCodesHaveTheirOwnMessages) {
  EXPECT_EQ(EInOutError(2).Message, "File not found");
  EXPECT_EQ(EInOutError(100).Message, "Read beyond end of file");
  EXPECT_EQ(EInOutError(kShortWriteCode).Message, "Disk full");
  EXPECT_EQ(EInOutError(106).Message, "Invalid numeric input");
}

}  // namespace
