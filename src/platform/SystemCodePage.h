#pragma once
// The system's own converter for the code pages that are not built in
// (CodePage.cpp): glibc's iconv on Linux, the system's code page tables on
// Windows.

#include "platform/CodePage.h"

// Fills the characters of every byte of `codePage` into `table` (which holds
// kNoCharacter everywhere), leaving kNoCharacter where a byte stands for no
// character. False when the converter knows no such code page.
bool SystemCodePageTable(int codePage, TCodePageTable& table);
