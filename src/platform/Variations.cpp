/*
 * Reads a FreeType face's variation axes and named instances into plain values, and sets the face
 * to a chosen point in that design space. VariationFactsOf lists axes and instances in FreeType's
 * own order, and SetVariation relies on this: an index found in the facts also indexes FreeType's
 * arrays and the coordinates it passes back. AxisValuesFromText turns user text into the axis
 * values SetVariation takes, checking only their form; whether the face has the axis and the value
 * lies in its range is checked there. Bad requests end in EVariationError, thrown before the face
 * is changed.
 */
#include "platform/Variations.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <charconv>
#include <cmath>
#include <memory>

namespace {

// Owns the description FreeType allocates, which must be freed with the same library. The
// destructor does it on every way out, including the throws in SetVariation.
struct TMMVar {
  FT_Library library = nullptr;
  FT_MM_Var* var = nullptr;
  ~TMMVar() {
    if (var != nullptr) FT_Done_MM_Var(library, var);
  }
};

// Unpacks the four bytes from the highest down: 0x77676874 gives "wght".
std::string TagText(FT_ULong tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(tag >> shift & 0xFF);
  return text;
}

// The shortest text that reads back as the same value, whatever the locale: 700.0 gives "700".
std::string NumberText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// A name of the font's name table as UTF-8: the Windows Unicode entry when
// there is one (UTF-16 big-endian), else a Macintosh Roman one read as ASCII.
std::string SfntName(FT_Face face, unsigned nameId) {
  std::string mac;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) continue;
    if (name.platform_id == TT_PLATFORM_MICROSOFT) {
      std::string text;
      // Takes two bytes at a time by length, as the name has no terminator; an odd last byte is
      // dropped.
      for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
        const unsigned c = static_cast<unsigned>(name.string[k]) << 8 | name.string[k + 1];
        if (c < 0x80) {
          text += static_cast<char>(c);
        } else if (c < 0x800) {
          // U+00E9, for example, becomes 0xC3 0xA9.
          text += static_cast<char>(0xC0 | c >> 6);
          text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          text += static_cast<char>(0xE0 | c >> 12);
          text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
          text += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      // The first Windows entry wins at once, even over a Macintosh name already collected.
      return text;
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && mac.empty()) {
      for (FT_UInt k = 0; k < name.string_len; ++k) {
        if (name.string[k] < 0x80) mac += static_cast<char>(name.string[k]);
      }
    }
  }
  return mac;
}

// The face's variation description; nullptr in `mm.var` when it has none.
void ReadVariation(FT_Face face, TMMVar& mm) {
  // The public face record has no library field, so it is taken from the glyph slot.
  mm.library = face->glyph->library;
  if (!FT_HAS_MULTIPLE_MASTERS(face) || FT_Get_MM_Var(face, &mm.var) != 0) mm.var = nullptr;
}

std::string FaceName(FT_Face face) {
  return face->family_name != nullptr ? face->family_name : "the font";
}

std::string InstanceList(const TVariationFacts& facts) {
  std::string list;
  for (const std::string& name : facts.Instances) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace

TVariationFacts VariationFactsOf(FT_Face face) {
  TVariationFacts facts;
  TMMVar mm;
  ReadVariation(face, mm);
  if (mm.var == nullptr) return facts;
  for (FT_UInt i = 0; i < mm.var->num_axis; ++i) {
    const FT_Var_Axis& a = mm.var->axis[i];
    // FreeType gives axis values in 16.16 fixed point: 26214400 / 65536 is 400.
    facts.Axes.push_back(TAxisRange{TagText(a.tag), a.name != nullptr ? a.name : "",
                                    a.minimum / 65536.0, a.def / 65536.0, a.maximum / 65536.0});
  }
  for (FT_UInt i = 0; i < mm.var->num_namedstyles; ++i) {
    std::string name = SfntName(face, mm.var->namedstyle[i].strid);
    // A nameless instance still gets a name, counted from 1, by which SetVariation can find it.
    if (name.empty()) name = "instance " + std::to_string(i + 1);
    facts.Instances.push_back(std::move(name));
  }
  return facts;
}

void SetVariation(FT_Face face, const std::string& instance, const std::vector<TAxisValue>& axes) {
  // With nothing asked for, the face keeps its current coordinates, and a font without axes is no
  // error.
  if (instance.empty() && axes.empty()) return;
  TMMVar mm;
  ReadVariation(face, mm);
  if (mm.var == nullptr || mm.var->num_axis == 0) {
    throw EVariationError(
        FaceName(face) + " is not a variable font: it has no axes and no named instances",
        axes.empty());
  }
  const TVariationFacts facts = VariationFactsOf(face);
  std::vector<FT_Fixed> coords(mm.var->num_axis);
  // Axes that are not asked for stay at their defaults unless an instance replaces the whole set
  // below.
  for (FT_UInt i = 0; i < mm.var->num_axis; ++i) coords[i] = mm.var->axis[i].def;
  if (!instance.empty()) {
    std::size_t found = facts.Instances.size();
    for (std::size_t i = 0; i < facts.Instances.size(); ++i) {
      // Names must match exactly; of two equal ones the first is taken.
      if (facts.Instances[i] == instance) {
        found = i;
        break;
      }
    }
    if (found == facts.Instances.size()) {
      throw EVariationError(FaceName(face) + " has no instance \"" + instance + "\"; it has " +
                                (facts.Instances.empty() ? "none" : InstanceList(facts)),
                            true);
    }
    const FT_Fixed* values = mm.var->namedstyle[found].coords;
    coords.assign(values, values + mm.var->num_axis);
  }
  // Applied after the instance, so a single axis can override it; a tag given twice keeps its last
  // value.
  for (const TAxisValue& wanted : axes) {
    std::size_t axis = facts.Axes.size();
    for (std::size_t i = 0; i < facts.Axes.size(); ++i) {
      if (facts.Axes[i].Tag == wanted.Tag) axis = i;
    }
    if (axis == facts.Axes.size()) {
      std::string tags;
      for (const TAxisRange& a : facts.Axes) tags += (tags.empty() ? "" : ", ") + AxisRangeText(a);
      throw EVariationError(FaceName(face) + " has no axis " + wanted.Tag + "; its axes are " +
                            tags);
    }
    const TAxisRange& range = facts.Axes[axis];
    // Both ends are allowed. The negated test also refuses NaN, which compares false with
    // everything.
    if (!(wanted.Value >= range.Minimum && wanted.Value <= range.Maximum)) {
      throw EVariationError(wanted.Tag + "=" + NumberText(wanted.Value) + " is outside " +
                            FaceName(face) + "'s range " + NumberText(range.Minimum) + ".." +
                            NumberText(range.Maximum) + "; give a value in it");
    }
    coords[axis] = static_cast<FT_Fixed>(std::lround(wanted.Value * 65536.0));
  }
  if (FT_Set_Var_Design_Coordinates(face, static_cast<FT_UInt>(coords.size()), coords.data()) !=
      0) {
    throw EVariationError("Cannot set the design axes of " + FaceName(face));
  }
}

std::vector<TAxisValue> AxisValuesFromText(std::string_view text) {
  // An empty text or a trailing comma leaves an empty part, which is refused.
  std::vector<TAxisValue> values;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const std::size_t equals = part.find('=');
    TAxisValue value;
    bool good = equals == 4;
    if (good) {
      value.Tag = std::string(part.substr(0, 4));
      const char* first = part.data() + 5;
      const char* last = part.data() + part.size();
      const auto [end, error] = std::from_chars(first, last, value.Value);
      // The number must fill the rest of the part, so "wght=700x" fails; from_chars also accepts
      // "inf" and "nan", hence the finite test.
      good = first != last && error == std::errc{} && end == last && std::isfinite(value.Value);
      for (char c : value.Tag) good = good && c > ' ' && c < 0x7F;
    }
    if (!good) {
      throw EVariationError("\"" + std::string(part) +
                            "\" is not an axis value; give TAG=NUMBER, such as wght=700");
    }
    values.push_back(std::move(value));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return values;
}

std::string AxisRangeText(const TAxisRange& axis) {
  return axis.Tag + " " + NumberText(axis.Minimum) + ".." + NumberText(axis.Maximum) +
         " (default " + NumberText(axis.Default) + ")";
}
