#pragma once
// The one line a run says on a terminal once an atlas is built: the files
// it wrote, its pages and glyphs, and how long it took.
//
//   wrote ui_0.png, ui.fnt: 1 page, 95 glyphs, 42 ms

#include <chrono>
#include <string>

#include "build/Pipeline.h"

// `name` (an atlas of a manifest) goes first when given: "ui: wrote ...".
std::string BuiltLine(const std::string& name, const TBuildResult& result,
                      std::chrono::milliseconds took);

// A time as the line says it: "42 ms", "1.5 s", "2 min 5 s".
std::string SpokenTime(std::chrono::milliseconds time);
