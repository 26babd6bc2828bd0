#pragma once
// The benchmark program's one application object, on Qt's offscreen
// platform whether a display is there or not: the window's and the
// studio's benchmarks both run under it, in whatever order they are run.

#include "widgets/Application.h"

TApplication& BenchApplication();
