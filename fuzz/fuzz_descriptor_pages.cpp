// The reader of a replaced descriptor's page list, whose names decide which
// files a commit removes. On any bytes it names pages or nothing, never
// reads past them; and for any page names a descriptor can be written with,
// in each of its forms, it reads back exactly those names in order.
//
// The first byte chooses: 0 reads the rest as a descriptor as it stands;
// otherwise the rest is up to eight page names separated by zero bytes,
// written in the form (byte % 4) and read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "export/BMFont.h"
#include "export/FieldError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] == 0) {
    for (const std::string& name : BMFontPageNames(rest)) {
      if (name.size() > rest.size()) std::abort();
    }
    return 0;
  }
  TBMFont font;
  font.Face = "Fuzz";
  font.Pages.emplace_back();
  for (const std::uint8_t byte : rest) {
    if (byte != 0) {
      font.Pages.back() += static_cast<char>(byte);
    } else if (font.Pages.size() < 8) {
      font.Pages.emplace_back();
    }
  }
  for (std::uint32_t id = 32; id < 40; ++id) {
    font.Chars.push_back({.Id = id, .Page = static_cast<int>(id % font.Pages.size())});
  }
  std::vector<std::uint8_t> bytes;
  try {
    switch (data[0] % 4) {
      case 0: {
        const std::string text = BMFontText(font);
        bytes.assign(text.begin(), text.end());
        break;
      }
      case 1: {
        const std::string text = BMFontXml(font);
        bytes.assign(text.begin(), text.end());
        break;
      }
      case 2:
        bytes = BMFontBinary(font);
        break;
      default: {
        const std::string text = BMFontJson(font);
        bytes.assign(text.begin(), text.end());
        break;
      }
    }
  } catch (const EFieldError&) {
    return 0;  // names that form cannot carry are refused when written
  }
  if (BMFontPageNames(bytes) != font.Pages) std::abort();
  return 0;
}
