/*
 * Recognises option spellings that belong to other atlas generators and words a hint naming the
 * equivalent here. One constant table feeds everything: callers can walk it whole, look up one
 * row, or get the finished sentence, which is built on that same lookup. Nothing is translated or
 * applied to any settings; the result is text for a person to read.
 */
#include "settings/PeerOptions.h"

#include <iterator>

namespace {

// The last column is prose that ends the advice sentence, and some rows say to leave the option
// out, so it cannot be parsed as a replacement argument. A spelling may appear only once, since a
// lookup stops at the first match.
constexpr TPeerOption kPeerOptions[] = {
    // fontbm
    {"--font-size", "fontbm", "--pixels N (a size in pixels; --size here is points at --dpi)"},
    {"--data-format", "fontbm", "--fnt text, xml, binary or json"},
    {"--include-kerning-pairs", "fontbm", "--kerning"},
    {"--background-color", "fontbm", "--background RRGGBB"},
    {"--texture-size", "fontbm", "--max-size WxH (the largest page)"},
    {"--texture-width", "fontbm", "--width W (every page that wide) or --max-size WxH"},
    {"--texture-height", "fontbm", "--height H (every page that high) or --max-size WxH"},
    {"--padding-up", "fontbm", "--padding U,R,D,L"},
    {"--padding-right", "fontbm", "--padding U,R,D,L"},
    {"--padding-down", "fontbm", "--padding U,R,D,L"},
    {"--padding-left", "fontbm", "--padding U,R,D,L"},
    {"--spacing-vert", "fontbm", "--spacing H,V"},
    {"--spacing-horiz", "fontbm", "--spacing H,V"},
    // msdf-atlas-gen
    {"-font", "msdf-atlas-gen", "--font-file PATH"},
    {"-varfont", "msdf-atlas-gen", "--font-file PATH with --axis TAG=VALUE"},
    {"-charset", "msdf-atlas-gen", "--charset-file PATH (the same syntax)"},
    {"-allglyphs", "msdf-atlas-gen", "--ranges 0-0x10FFFF (the face's own characters are drawn)"},
    {"-fontname", "msdf-atlas-gen", "leave it out, the face's name is taken from the font"},
    {"-type", "msdf-atlas-gen", "--field sdf, psdf, msdf or mtsdf (--mono for hardmask)"},
    {"-format", "msdf-atlas-gen", "leave it out, the pages are always PNG"},
    {"-dimensions", "msdf-atlas-gen", "--width W --height H"},
    {"-pots", "msdf-atlas-gen", "--pot"},
    {"-imageout", "msdf-atlas-gen", "-o NAME (pages NAME_0.png, ...)"},
    {"-json", "msdf-atlas-gen", "-o NAME --fnt msdf-json (NAME.json)"},
    {"-size", "msdf-atlas-gen", "--pixels N"},
    {"-pxrange", "msdf-atlas-gen", "--range R (in atlas pixels)"},
    {"-emrange", "msdf-atlas-gen", "--range R, the em range times --pixels"},
    {"-threads", "msdf-atlas-gen", "--jobs N"},
};

}  // namespace

// The view stays valid for the whole run, because the table has static storage.
std::span<const TPeerOption> PeerOptions() {
  return kPeerOptions;
}

const TPeerOption* PeerOption(const std::string& spelling) {
  for (const TPeerOption& row : kPeerOptions) {
    // Compares the whole text, dashes and case included: "-size" matches, while "--size" and
    // "-size=32" do not.
    if (spelling == row.Spelling) return &row;
  }
  return nullptr;
}

std::string PeerOptionAdvice(const std::string& spelling) {
  const TPeerOption* row = PeerOption(spelling);
  // Empty text tells the caller that the spelling is not in the table.
  if (row == nullptr) return "";
  // For "-pots" this gives "-pots is msdf-atlas-gen's option; here: --pot".
  return spelling + " is " + row->Peer + "'s option; here: " + row->Instead;
}
