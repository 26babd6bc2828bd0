// The XML form's attribute escaping, read back by expat: a text that is
// escaped reads back as itself, and a text is refused only when an XML
// document cannot carry it. Face and page file names come from font files
// and from the command line.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "export/BMFont.h"

namespace {

// The value of attribute v of the one element of `document`; nothing when
// expat finds the document not well-formed.
std::optional<std::string> AttributeValue(const std::string& document) {
  struct TState {
    std::optional<std::string> value;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) std::abort();
  XML_SetUserData(parser, &state);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char** attributes) {
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      if (std::string(a[0]) == "v") static_cast<TState*>(data)->value = std::string(a[1]);
    }
  });
  const bool wellFormed = XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                                    XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!wellFormed || !state.value) return std::nullopt;
  return state.value;
}

std::string Element(const std::string& escaped) {
  return "<?xml version=\"1.0\"?>\n<a v=\"" + escaped + "\"/>\n";
}

// Only what the attribute's quotes and the reader's normalisation of white
// space need: whether the rest may stand in a document is expat's to say.
std::string MarkupEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> carried = AttributeValue(Element(MarkupEscaped(text)));
  const bool carriable = carried && *carried == text;
  try {
    const std::string escaped = XmlEscaped(text, kFaceNameField);
    if (AttributeValue(Element(escaped)) != text) std::abort();
    if (!carriable) std::abort();
  } catch (const EFieldError& e) {
    if (carriable || e.Fault != TFieldFault::NotXmlText || e.Field != kFaceNameField) {
      std::abort();
    }
  }
  return 0;
}
