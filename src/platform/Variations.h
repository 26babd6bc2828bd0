#pragma once
// The design axes of a variable font and the instance a face is drawn at:
// the axes' ranges and the named instances a font defines, and the
// coordinates chosen by an instance's name and by axis values, set on a
// FreeType face so that its outlines, advances and (through HarfBuzz, which
// reads the face's coordinates) its kerning all follow the one instance.
// Axis values are in the axis's own design units (wght 100..900, wdth 75..100).

#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

struct FT_FaceRec_;

struct TAxisValue {
  std::string Tag;  // four characters: "wght"
  double Value = 0;
  bool operator==(const TAxisValue&) const = default;
};

struct TAxisRange {
  std::string Tag, Name;
  double Minimum = 0, Default = 0, Maximum = 0;
};

struct TVariationFacts {
  std::vector<TAxisRange> Axes;        // empty: the face is not variable
  std::vector<std::string> Instances;  // the named instances, in the font's order
};

// A request for an instance that the face cannot give: an axis it lacks, a
// value outside an axis's range, an instance it does not name. The message
// names what the face offers instead.
class EVariationError : public EFontError {
 public:
  explicit EVariationError(const std::string& message, bool aboutInstance = false)
      : EFontError(message), AboutInstance(aboutInstance) {}
  bool AboutInstance;  // the named instance, not an axis value, cannot be had
};

TVariationFacts VariationFactsOf(FT_FaceRec_* face);

// Sets the face to the named `instance` (none when empty), then each of
// `axes` over it; the axes not named keep the instance's (or default)
// values. Nothing is set when both are empty. EVariationError, with the face
// unchanged, when the face cannot give what is asked.
void SetVariation(FT_FaceRec_* face, const std::string& instance,
                  const std::vector<TAxisValue>& axes);

// "wght=700,wdth=90" (also one at a time) as axis values; EVariationError
// naming the part that is not TAG=NUMBER.
std::vector<TAxisValue> AxisValuesFromText(std::string_view text);

// "wght 100..900 (default 400)" for --report.
std::string AxisRangeText(const TAxisRange& axis);
