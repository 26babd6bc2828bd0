// The installed fonts on Windows: every font file in the system's font
// folder, the files the registry's font lists name (the machine's and the
// user's), and the user's own font folder. Each file is read once, on the
// first question, for the family, style and pitch of each of its faces;
// character maps are read only for the faces a question is about.
//
// Matching follows the system's font mapper: the family by name without
// regard to case, then the face whose weight and slant are nearest the style
// asked for (bold and italic the face lacks are synthesised); a name no face
// has is stood in for by the system's usual faces for that pitch, the first
// that covers the code page. Glyphs are drawn as a face read from its file
// is drawn: there is no font configuration on Windows.
#include <ft2build.h>
#include <windows.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>

#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/FontCatalogue.h"
#include "platform/WideNames.h"

namespace {

struct TFaceEntry {
  std::string File;
  int Index = 0;
  std::string Family;
  std::string StyleName;
  bool Bold = false;
  bool Italic = false;
  bool Fixed = false;
};

// A font file mapped into memory, opened with FreeType (which reads narrow
// names in the system's code page: the mapping reads any name).
class TMappedFont {
 public:
  TMappedFont(FT_Library library, const std::string& path) {
    file_ = ::CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file_, &size) || size.QuadPart == 0 || size.QuadPart > (1ll << 31)) return;
    size_ = static_cast<std::size_t>(size.QuadPart);
    mapping_ = ::CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) return;
    view_ = ::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    library_ = library;
  }
  ~TMappedFont() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
    if (mapping_ != nullptr) ::CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  TMappedFont(const TMappedFont&) = delete;
  TMappedFont& operator=(const TMappedFont&) = delete;

  // Face `index`, or nullptr; closed by the caller with FT_Done_Face.
  FT_Face Open(int index) const {
    if (view_ == nullptr) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, static_cast<const FT_Byte*>(view_),
                           static_cast<FT_Long>(size_), index, &face) != 0) {
      return nullptr;
    }
    return face;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const void* view_ = nullptr;
  std::size_t size_ = 0;
  FT_Library library_ = nullptr;
};

struct TCatalogue {
  std::mutex Lock;  // over the library, which FreeType does not share between threads
  FT_Library Library = nullptr;
  std::vector<TFaceEntry> Faces;  // by family, then file and index
};

std::wstring KnownFolder(const wchar_t* variable, const wchar_t* under) {
  wchar_t value[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(variable, value, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(value, n) + under;
}

std::wstring SystemFontFolder() {
  wchar_t windows[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(windows, n) + L"\\Fonts";
}

void AddFolder(const std::wstring& folder, std::vector<std::wstring>& files) {
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    files.push_back(folder + L"\\" + found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The files a registry font list names: a plain name is in `folder`.
void AddRegistry(HKEY root, const std::wstring& folder, std::vector<std::wstring>& files) {
  HKEY key;
  if (::RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameSize = 512;
    wchar_t data[MAX_PATH];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    const LONG got = ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &dataSize);
    if (got == ERROR_NO_MORE_ITEMS) break;
    if (got != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
    std::wstring file(data, wcsnlen(data, dataSize / sizeof(wchar_t)));
    if (type == REG_EXPAND_SZ) {
      wchar_t expanded[MAX_PATH];
      const DWORD n = ::ExpandEnvironmentStringsW(file.c_str(), expanded, MAX_PATH);
      if (n == 0 || n > MAX_PATH) continue;
      file = expanded;
    }
    if (file.empty()) continue;
    const bool absolute =
        file.find(L'\\') != std::wstring::npos || file.find(L':') != std::wstring::npos;
    files.push_back(absolute ? file : folder + L"\\" + file);
  }
  ::RegCloseKey(key);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TCatalogue& Catalogue() {
  static TCatalogue catalogue;
  static std::once_flag read;
  std::call_once(read, [] {
    FT_Init_FreeType(&catalogue.Library);
    const std::wstring system = SystemFontFolder();
    const std::wstring user = KnownFolder(L"LOCALAPPDATA", L"\\Microsoft\\Windows\\Fonts");
    std::vector<std::wstring> files;
    AddFolder(system, files);
    AddRegistry(HKEY_LOCAL_MACHINE, system, files);
    AddFolder(user, files);
    AddRegistry(HKEY_CURRENT_USER, user, files);
    std::set<std::string> seen;
    for (const std::wstring& wide : files) {
      const std::string path = Utf8Of(wide);
      if (!seen.insert(Lower(path)).second) continue;
      const TMappedFont mapped(catalogue.Library, path);
      FT_Face first = mapped.Open(0);
      if (first == nullptr) continue;
      const int count = static_cast<int>(std::max<FT_Long>(first->num_faces, 1));
      for (int index = 0; index < count; ++index) {
        FT_Face face = index == 0 ? first : mapped.Open(index);
        if (face == nullptr) continue;
        if (face->family_name != nullptr) {
          catalogue.Faces.push_back(
              {path, index, face->family_name, face->style_name != nullptr ? face->style_name : "",
               (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
               (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, FT_IS_FIXED_WIDTH(face) != 0});
        }
        FT_Done_Face(face);
      }
    }
    std::stable_sort(catalogue.Faces.begin(), catalogue.Faces.end(),
                     [](const TFaceEntry& a, const TFaceEntry& b) {
                       const int order = CompareIgnoringCase(a.Family, b.Family);
                       if (order != 0) return order < 0;
                       return std::tie(a.File, a.Index) < std::tie(b.File, b.Index);
                     });
  });
  return catalogue;
}

// The characters of `wanted` that face `entry` has a glyph for.
std::vector<char32_t> Covered(TCatalogue& catalogue, const TFaceEntry& entry,
                              const std::vector<char32_t>& wanted) {
  std::vector<char32_t> covered;
  std::lock_guard<std::mutex> hold(catalogue.Lock);
  const TMappedFont mapped(catalogue.Library, entry.File);
  FT_Face face = mapped.Open(entry.Index);
  if (face == nullptr) return covered;
  if (face->charmap == nullptr || face->charmap->encoding != FT_ENCODING_UNICODE) {
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  }
  for (char32_t c : wanted) {
    if (FT_Get_Char_Index(face, c) != 0) covered.push_back(c);
  }
  FT_Done_Face(face);
  return covered;
}

// The characters of a code page's upper half that count for its coverage.
std::vector<char32_t> UpperHalf(int codePage) {
  std::vector<char32_t> chars;
  const TCodePageTable& table = CodePageTable(codePage);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char32_t c = table[byte];
    if (c == kNoCharacter || (c >= 0x80 && c < 0xA0)) continue;
    chars.push_back(c);
  }
  return chars;
}

bool CoversCodePage(TCatalogue& catalogue, const TFaceEntry& entry, int codePage) {
  const std::vector<char32_t> chars = UpperHalf(codePage);
  return !chars.empty() && Covered(catalogue, entry, chars).size() * 10 >= chars.size() * 9;
}

// The face of `family` nearest `style`; nullptr when no face has that family.
const TFaceEntry* FaceOfFamily(const TCatalogue& catalogue, std::string_view family,
                               TFontStyles style) {
  const TFaceEntry* best = nullptr;
  int bestScore = 0;
  for (const TFaceEntry& entry : catalogue.Faces) {
    if (!SameIgnoringCase(entry.Family, family)) continue;
    // A wrong weight costs more than a wrong slant, and among equals the
    // plainest style name (no width or optical variant) is taken.
    const int score = (entry.Bold != ((style & fsBold) != 0)) * 2000 +
                      (entry.Italic != ((style & fsItalic) != 0)) * 1000 +
                      static_cast<int>(std::min<std::size_t>(entry.StyleName.size(), 999));
    if (best == nullptr || score < bestScore) best = &entry, bestScore = score;
  }
  return best;
}

// The faces the system stands in for a family it does not have, by pitch.
constexpr const char* kProportionalStandIns[] = {
    "Microsoft Sans Serif", "Arial", "Tahoma", "Segoe UI", "Liberation Sans", "DejaVu Sans"};
constexpr const char* kFixedStandIns[] = {"Courier New", "Consolas", "Lucida Console",
                                          "Liberation Mono", "DejaVu Sans Mono"};
// The faces Windows itself falls back on for the scripts and symbols a face
// lacks, before every other face in the catalogue's order.
constexpr const char* kFallbackFamilies[] = {
    "Segoe UI",        "Segoe UI Symbol", "Segoe UI Emoji",   "Segoe UI Historic",
    "Nirmala UI",      "Ebrima",          "Gadugi",           "Leelawadee UI",
    "Microsoft YaHei", "Yu Gothic",       "Malgun Gothic",    "Microsoft JhengHei",
    "SimSun-ExtB",     "Cambria Math",    "Arial Unicode MS", "Noto Sans",
    "DejaVu Sans"};

TMatchedFont MatchOf(const TFaceEntry& entry, const TFont& font, int codePage, bool substituted) {
  TMatchedFont match;
  match.Face.File = entry.File;
  match.Face.Index = entry.Index;
  match.Face.Family = entry.Family;
  match.Face.StyleName = entry.StyleName;
  match.Face.Substituted = substituted;
  match.Face.CodePage = codePage;
  match.Rendering.SyntheticBold = (font.Style & fsBold) && !entry.Bold;
  match.Rendering.SyntheticItalic = (font.Style & fsItalic) && !entry.Italic;
  return match;
}

TMatchedFont NewMatch(const TFont& font, int codePage) {
  TCatalogue& catalogue = Catalogue();
  if (const TFaceEntry* entry = FaceOfFamily(catalogue, font.Name(), font.Style)) {
    return MatchOf(*entry, font, codePage, false);
  }
  std::vector<const TFaceEntry*> standIns;
  auto add = [&](const char* const* first, const char* const* last) {
    for (; first != last; ++first) {
      if (const TFaceEntry* entry = FaceOfFamily(catalogue, *first, font.Style)) {
        standIns.push_back(entry);
      }
    }
  };
  if (font.Pitch == TFontPitch::fpFixed) add(std::begin(kFixedStandIns), std::end(kFixedStandIns));
  add(std::begin(kProportionalStandIns), std::end(kProportionalStandIns));
  for (const TFaceEntry* entry : standIns) {
    if (CoversCodePage(catalogue, *entry, codePage)) return MatchOf(*entry, font, codePage, true);
  }
  if (!standIns.empty()) return MatchOf(*standIns.front(), font, codePage, true);
  if (!catalogue.Faces.empty()) return MatchOf(catalogue.Faces.front(), font, codePage, true);
  throw EFontError("No installed font can stand in for " + font.Name());
}

struct TMatchKey {
  std::string name;
  int height;
  TFontPitch pitch;
  TFontStyles style;
  int codePage;
  auto operator<=>(const TMatchKey&) const = default;
};

}  // namespace

const std::vector<std::string>& InstalledFamilies() {
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names;
    for (const TFaceEntry& entry : Catalogue().Faces) {
      if (names.empty() || names.back() != entry.Family) names.push_back(entry.Family);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const int order = CompareIgnoringCase(a, b);
      return order != 0 ? order < 0 : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }();
  return families;
}

std::vector<int> CodePagesCovered(const std::string& faceName, const std::vector<int>& codePages) {
  std::vector<int> covered;
  TCatalogue& catalogue = Catalogue();
  const TFaceEntry* entry = FaceOfFamily(catalogue, faceName, TFontStyles{});
  if (entry == nullptr) return covered;
  for (int codePage : codePages) {
    if (CoversCodePage(catalogue, *entry, codePage)) covered.push_back(codePage);
  }
  return covered;
}

TMatchedFont MatchFont(const TFont& font) {
  static std::mutex lock;
  static std::map<TMatchKey, TMatchedFont> cache;
  const int codePage = CodePageOfCharset(font.Charset);
  const TMatchKey key{font.Name(), font.Height, font.Pitch, font.Style, codePage};
  std::lock_guard<std::mutex> hold(lock);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  if (cache.size() > 64) cache.clear();
  return cache.emplace(key, NewMatch(font, codePage)).first->second;
}

// The matched face first, then the system's stand-ins and its own fallback
// faces, then every other face in the catalogue's order; each kept when it
// has a glyph for one of `wanted` that no face before it has.
std::vector<TMatchedFont> FallbackFaces(const TFont& font, std::vector<char32_t> wanted) {
  std::vector<TMatchedFont> faces;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.empty()) return faces;
  TCatalogue& catalogue = Catalogue();
  const int codePage = CodePageOfCharset(font.Charset);
  std::vector<const TFaceEntry*> order;
  if (const TFaceEntry* entry = FaceOfFamily(catalogue, font.Name(), font.Style)) {
    order.push_back(entry);
  }
  for (const auto& names : {std::span<const char* const>(kProportionalStandIns),
                            std::span<const char* const>(kFallbackFamilies)}) {
    for (const char* name : names) {
      if (const TFaceEntry* entry = FaceOfFamily(catalogue, name, font.Style)) {
        order.push_back(entry);
      }
    }
  }
  for (const TFaceEntry& entry : catalogue.Faces) order.push_back(&entry);
  std::set<const TFaceEntry*> tried;
  for (const TFaceEntry* entry : order) {
    if (wanted.empty()) break;
    if (!tried.insert(entry).second) continue;
    const std::vector<char32_t> covered = Covered(catalogue, *entry, wanted);
    if (covered.empty()) continue;
    std::vector<char32_t> left;
    std::set_difference(wanted.begin(), wanted.end(), covered.begin(), covered.end(),
                        std::back_inserter(left));
    wanted = std::move(left);
    faces.push_back(MatchOf(*entry, font, codePage, true));
  }
  return faces;
}
