#pragma once
// glyphloom-cli --pack: the packed atlas for engines, from the character set
// to the written pages, descriptor and preview.

#include "cli/Options.h"

// Carries out a command line whose layout is Packed; the result is the exit
// code. EUsageError for what the command line must change.
int RenderPacked(const TCliOptions& options);
