#include "export/CellTableFile.h"

#include <unistd.h>

#include <cerrno>

#include "export/IOCheck.h"
#include "platform/Exceptions.h"

void WriteCellTableFile(const std::string& imageName, const TCharSizeArr& table) {
  TSideFile file(imageName + ".crd");

  // The table's memory image is the file (see CharSize.h), written as one
  // block in one call: a write that the system cuts short is "Disk full".
  ssize_t written;
  do {
    written = ::write(file.Handle(), table.data(), sizeof table);
  } while (written < 0 && errno == EINTR);
  if (written < 0) InOutCheck(errno);
  if (static_cast<std::size_t>(written) != sizeof table) throw EInOutError(kShortWriteCode);

  file.Close();
}
