#pragma once
// The exit codes of glyphloom-cli; --help, the man page and docs/files.md
// list the same.

inline constexpr int kExitOk = 0;
// The font could not be realised or the atlas not painted (a width or height
// of 0, a size the machine cannot hold, no face to stand in for the name).
inline constexpr int kExitRender = 1;
// An unknown option, a missing or bad value, a combination that cannot work.
inline constexpr int kExitUsage = 2;
// One of the output files could not be created or written.
inline constexpr int kExitIO = 3;
// The image file exists and --force was not given; nothing was written.
inline constexpr int kExitExists = 4;
// --strict: the face was substituted or a printable byte has no glyph;
// nothing was written.
inline constexpr int kExitStrict = 5;
