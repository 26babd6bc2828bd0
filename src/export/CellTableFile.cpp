#include "export/CellTableFile.h"

#include "export/IOCheck.h"

void WriteCellTableFile(const std::string& imageName, const TCharSizeArr& table) {
  TSideFile file(imageName + ".crd");

  // The table's memory image is the file (see CharSize.h), written as one
  // block in one call: a write that the system cuts short is "Disk full".
  file.Write(table.data(), sizeof table, kShortWriteCode, TPartialWrite::Fail);

  file.Close();
}
