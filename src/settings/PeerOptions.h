#pragma once
// Options of the programs users come from (fontbm, msdf-atlas-gen) by the
// names their documentation gives, each with what to give here: an option
// of theirs is refused by name with its equivalent, never misread.

#include <span>
#include <string>

struct TPeerOption {
  const char* Spelling;  // as typed: "--font-size", "-pxrange"
  const char* Peer;      // "fontbm", "msdf-atlas-gen"
  const char* Instead;   // "--pixels (its size is pixels; --size here is points)"
};

// Every row, fontbm's first.
std::span<const TPeerOption> PeerOptions();

// The row for `spelling` (without an attached "=value"); nullptr for none.
const TPeerOption* PeerOption(const std::string& spelling);

// "--font-size is fontbm's option; here: --pixels N ..."; empty for none.
std::string PeerOptionAdvice(const std::string& spelling);
