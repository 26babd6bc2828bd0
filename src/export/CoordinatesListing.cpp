#include "export/CoordinatesListing.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "export/IOCheck.h"
#include "platform/RunTime.h"

namespace {

// Text output through a buffer that goes to the system only when it is full
// and at the close; a line end does not force a write. The buffer holds any
// listing whole (257 lines of at most 171 bytes), so the file reaches
// the system in one write at the close. A failed block write is remembered,
// later text is dropped, and the caller's I/O check after the line reports it.
class TTextOutput {
 public:
  explicit TTextOutput(const std::string& path) : file_(path) {}

  void Write(std::string_view text) {
    while (!text.empty() && error_ == 0) {
      const std::size_t room = sizeof buffer_ - used_;
      const std::size_t n = text.size() < room ? text.size() : room;
      std::memcpy(buffer_ + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
      if (used_ == sizeof buffer_) Flush();
    }
  }

  // The I/O check after a line.
  void Check() const { InOutCheck(error_); }

  // Writes out what is still buffered and closes the file, each with the check.
  void Close() {
    if (error_ == 0 && used_ > 0) Flush();
    Check();
    file_.Close();
  }

 private:
  // A block write that the system takes only in part goes on with the rest,
  // so only a system error ends it, with the system's code; one that takes
  // nothing is a full device.
  void Flush() {
    error_ = WriteBytes(file_.Handle(), buffer_, used_, ENOSPC);
    used_ = 0;
  }

  TSideFile file_;
  char buffer_[64 * 1024];
  std::size_t used_ = 0;
  int error_ = 0;
};

void AppendUnsigned(std::string& line, std::uint32_t value) {
  char digits[10];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, result.ptr);
}

}  // namespace

void WriteCoordinatesListing(const std::string& imageName, const TCharSizeArr& table,
                             char separator) {
  TTextOutput out(imageName + ".txt");
  out.Write("Font coordinates:\r\n");
  out.Check();

  std::string line;
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    const TCharSize& cell = table[n];
    line.clear();
    line += "char(";
    AppendUnsigned(line, n);
    line += ") X=";
    AppendUnsigned(line, cell.X);
    line += " Y=";
    AppendUnsigned(line, cell.Y);
    line += " W=";
    AppendUnsigned(line, cell.W);
    line += " H=";
    AppendUnsigned(line, cell.H);
    line += " TX1=";
    line += FloatToStr(cell.TX1, separator);
    line += " TY1=";
    line += FloatToStr(cell.TY1, separator);
    line += " TX2=";
    line += FloatToStr(cell.TX2, separator);
    line += " TY2=";
    line += FloatToStr(cell.TY2, separator);
    line += "\r\n";
    out.Write(line);
    out.Check();
  }

  out.Close();
}
