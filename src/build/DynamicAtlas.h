#pragma once
// A packed atlas that grows while a program runs: characters are asked for
// at any time from any thread, drawn on worker threads by the offline
// build's own stages (so a glyph's pixels are those the offline build of the
// same settings gives it), and placed where they stay while they are held.
// The render thread polls: the glyphs that became ready, those that left,
// and the rectangles of the pages that changed, to upload.
//
// Places: a page is opened when none has room, up to a cap; then the glyphs
// least recently asked for (by a frame counter the caller advances), but
// none asked for in the current frame, give their room back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "build/PackedParts.h"
#include "build/PagePixels.h"
#include "pack/PageSpace.h"

// A glyph as it is placed: its box on its page (no page and no box for a
// glyph without ink), where it is drawn from the pen, its face.
struct TDynamicGlyph {
  char32_t Code = 0;
  int Page = 0, X = 0, Y = 0, Width = 0, Height = 0;
  int XOffset = 0, YOffset = 0, Advance = 0;
  int Face = -1;
};

struct TDynamicFailure {
  char32_t Code = 0;
  std::string Message;
};

// A rectangle of a page whose pixels changed.
struct TDirtyRect {
  int Page = 0, X = 0, Y = 0, Width = 0, Height = 0;
};

// A glyph that compaction moved.
struct TDynamicMove {
  char32_t Code = 0;
  int FromPage = 0, FromX = 0, FromY = 0;
  int Page = 0, X = 0, Y = 0;
};

// What a poll hands over, in the order it happened.
struct TDynamicPoll {
  std::vector<TDynamicGlyph> Ready;
  std::vector<char32_t> Evicted;  // given back, their room reused
  std::vector<TDynamicFailure> Failed;
  std::vector<TDirtyRect> Dirty;
  // Requests neither ready nor failed at the poll: they come in a later one.
  std::size_t Waiting = 0;
  int Pages = 0;
};

// A glyph asked for by its number in a face of the atlas's list (0: the
// main face) rather than by a character, as shaped text gives them, is
// keyed by its glyph code (pack/Glyphs.h: GlyphCode), as in an offline set.

class TDynamicAtlas {
 public:
  // ESettingsError for settings that make no growing atlas, EBuildFailure
  // (CannotDraw) for a font that cannot be used. `maxPages` from 1; `threads` 0: the settings'
  // jobs, else one a processor up to 4.
  TDynamicAtlas(const TAtlasSettings& settings, int maxPages, int threads);
  // Waits for the glyph being drawn by each worker.
  ~TDynamicAtlas();
  TDynamicAtlas(const TDynamicAtlas&) = delete;
  TDynamicAtlas& operator=(const TDynamicAtlas&) = delete;

  // Asks for characters (and glyph numbers, GlyphNumberKey): those not yet here are queued for the
  // workers, those here are marked used in the current frame. Any thread; waits for no drawing.
  void Request(std::span<const char32_t> codes);
  // The next frame: glyphs not asked for since may be evicted.
  void Frame();
  // What became ready, left or failed since the last poll; the ready glyphs'
  // pixels are on their pages when it returns. Their pixels stay as they
  // are until the next poll.
  TDynamicPoll Poll();
  // Requests neither ready nor failed yet (polled or not).
  std::size_t Waiting() const;

  int PageWidth() const { return width_; }
  int PageHeight() const { return height_; }
  int PixelBytes() const { return bytes_; }
  int Pages() const;
  // The page's pixels, rows of PageWidth() * PixelBytes() bytes; valid while
  // the atlas lives, changed only by Poll.
  const std::uint8_t* PagePixels(int page) const;

  // A glyph that is here (polled), by its character.
  std::optional<TDynamicGlyph> Find(char32_t code) const;
  // The kerning of `first` followed by `second`, both here and of one face,
  // as the offline build kerns them; nothing when either is not here or is
  // a glyph number.
  std::optional<int> Kerning(char32_t first, char32_t second);

  // Packs the glyphs here anew, tallest first, onto as few pages as hold
  // them, for engines that can upload whole pages again: the pages left
  // over are dropped and the next poll marks every page dirty. Nothing moves
  // when the glyphs would not fit on the pages there are. Render thread.
  std::vector<TDynamicMove> Compact();

  // The atlas as an offline build of its polled glyphs would describe it
  // (every page at the atlas's page size), its page files named after `base`.
  TAtlasContents Contents(const std::string& base, TFntForm form);
  // Writes the polled glyphs as an offline set: pages and descriptor beside
  // their names, renamed together, the descriptor last. Exception (with
  // ESetWriteError's message) when it cannot be written.
  void Snapshot(const std::string& output);
  // Places the chars of a built atlas (`contents` and its pages, of this
  // atlas's settings and page size) where they are, as glyphs that are here.
  void WarmStart(const TAtlasContents& contents, const std::vector<TPagePixels>& pages);

  const TFaceMetrics& Metrics() const { return metrics_; }
  const TFont& Font() const { return font_; }

 private:
  struct TSlot;
  struct TPageStore {
    TPageSpace Space;
    std::vector<std::uint8_t> Pixels;
  };
  struct TEntry {
    enum class TState { Queued, Drawn, Here } State = TState::Queued;
    int Slot = -1;  // for a glyph with a box
    TDynamicGlyph Glyph;
    TGlyph Facts;  // the glyph without its pixels, for the descriptor
  };
  struct TSlot {
    TDynamicGlyph Box;
    std::pair<int, unsigned> Key;  // face and glyph
    std::vector<char32_t> Codes;
    std::uint64_t Used = 0;
    bool Here = false;  // polled: may be evicted
    bool Live = true;
  };
  struct TTile {
    int Slot;
    TPagePixels Pixels;
  };

  void Work();
  // A page of no glyph, its room `space`.
  std::unique_ptr<TPageStore> BlankPage(TPageSpace space) const;
  TPagePixels Tile(const TGlyph& glyph) const;
  // Under lock_: a place for a box, opening a page or evicting as needed.
  std::optional<TBoxPlace> PlaceLocked(int width, int height);
  // PlaceLocked, a page that cannot be had told in `failure`.
  std::optional<TBoxPlace> PlaceOrNothing(int width, int height, std::string& failure);
  void EvictLocked(int slot);
  void TouchLocked(TSlot& slot, int index);
  void PasteLocked(int page, int x, int y, const TPagePixels& tile);

  TAtlasSettings settings_;
  TBuildRequest run_;  // the program's engine and render controls, the settings' dpi
  TFont font_;
  TFaceMatch face_;
  TFaces faces_;
  TFaceMetrics metrics_;
  TGlyphOptions glyphOptions_;
  int width_ = 0, height_ = 0, bytes_ = 4, maxPages_ = 1;
  std::vector<std::uint8_t> background_;  // one pixel of a page without glyphs

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::uint64_t frame_ = 0;
  std::deque<char32_t> queue_;  // in the order asked for
  std::unordered_map<char32_t, TEntry> entries_;
  std::vector<TSlot> slots_;
  std::map<std::pair<int, unsigned>, int> slotOf_;
  std::set<std::pair<std::uint64_t, int>> lru_;  // (frame last asked for, slot) of slots here
  std::vector<std::unique_ptr<TPageStore>> pages_;
  std::vector<TTile> tiles_;
  // Counted under lock_ and read without it: a poll with nothing new takes
  // no lock, so that a render thread that polls often never holds up a
  // worker. A worker counts its news before it stops waiting for its glyph.
  std::atomic<std::size_t> waiting_{0}, news_{0};
  std::atomic<int> pageCount_{0};
  std::atomic<std::size_t> queued_{0};  // queue_.size(), for a worker that waits awhile
  TDynamicPoll done_;
  std::map<std::pair<char32_t, char32_t>, int> kernings_;
  std::vector<std::thread> workers_;
};
