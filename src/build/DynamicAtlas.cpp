/*
 * Draws glyphs on demand on worker threads and hands them to a polling thread as pixels on atlas
 * pages. Request queues unknown codes; Work draws each one without the lock, then takes the lock
 * to find it a slot on a page and leaves its pixels in tiles_ and its news in done_. Poll pastes
 * those tiles, marks the glyphs as here and so makes their slots open to eviction. Entries (by
 * code) point to slots (by index), and several codes may share one slot. Maps, slots, pages and
 * done_ are guarded by lock_, and functions whose names end in Locked expect it to be held.
 * Settings, faces and page size are fixed in the constructor before the workers start, so they are
 * read without the lock.
 */
#include "build/DynamicAtlas.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "build/BuildParts.h"
#include "build/Report.h"
#include "export/PngFile.h"
#include "platform/RunTime.h"
#include "platform/TextEngine.h"
#include "settings/SettingId.h"

namespace {

// A page side when the settings fix none: as large as the settings allow,
// up to 1024.
int SideOf(int fixed, int maximum) {
  // A fixed side wins unchanged, even above 1024. With 0, a maximum of 4096 gives 1024 and a
  // maximum of 512 gives 512.
  return fixed > 0 ? fixed : std::min(maximum, 1024);
}

// "U+0041", or "glyph 36 of face 0" for a glyph number.
std::string CodeName(char32_t c) {
  if (!IsGlyphCode(c)) return CodePointName(c);
  return "glyph " + IntToStr(static_cast<int>(IndexOfGlyphCode(c))) + " of face " +
         IntToStr(FaceOfGlyphCode(c));
}

}  // namespace

TDynamicAtlas::TDynamicAtlas(const TAtlasSettings& settings, int maxPages, int threads)
    : settings_(settings), maxPages_(std::max(1, maxPages)) {
  if (settings_.PackChannels) {
    throw ESettingsError(TSettingId::PackChannels,
                         OptionName(TSettingId::PackChannels) +
                             " lays glyphs out four to a page's channels once the set is known; "
                             "an atlas that grows keeps each glyph in all channels, so leave it "
                             "out");
  }
  // The order matters from here on: the engine must be set before the font is matched, and the
  // faces must be open before their metrics are read.
  run_ = BuildRequestOf(settings_);
  if (run_.Engine == nullptr) run_.Engine = &DefaultTextEngine();
  run_.Threads = std::max(1, run_.Threads);
  font_ = PackedFontOf(settings_, run_.Dpi);
  face_ = MainFace(run_, font_);
  // Automatic fallbacks are resolved for the characters the settings name,
  // when they name any.
  faces_ =
      OpenFaces(run_, font_, settings_.CharactersGiven ? settings_.Characters : TCharacterSet{});
  metrics_ = faces_.Source->Metrics();
  glyphOptions_ = PackedGlyphOptions(run_);
  width_ = SideOf(settings_.PageWidth, settings_.MaxPageWidth);
  height_ = SideOf(settings_.PageHeight, settings_.MaxPageHeight);
  // A page without glyphs, as the offline build's pages are between them: a
  // blank glyph of the layers every glyph has, finished as a page is.
  TGlyph blank;
  blank.Width = blank.Height = 1;
  blank.Coverage = {0};
  // A field of several channels needs the colour layer even on an empty page, otherwise the blank
  // tile would have fewer bytes per pixel than the glyph tiles and Work would refuse them.
  if (settings_.Field && FieldChannels(*settings_.Field) > 1) {
    blank.Color = true;
    blank.Rgba = {0, 0, 0, 0};
  }
  if (settings_.Effects.Outline > 0 && !faces_.Source->OutlineInField()) blank.Outline = {0};
  if (settings_.Effects.Shadow) blank.Shadow = {0};
  TPagePixels one = Tile(blank);
  // The blank tile settles the pixel size of the whole atlas: BlankPage, PasteLocked and the check
  // in Work all rely on bytes_, and background_ holds exactly this one pixel.
  bytes_ = one.Bytes;
  background_ = std::move(one.Pixels);
  // An explicit count is taken as it is. Otherwise the jobs are held between 1 and 4: 8 jobs give
  // 4 workers, 0 jobs give 1.
  const int count = threads > 0 ? threads : std::min(4, std::max(1, glyphOptions_.Jobs));
  // Started last, because a worker reads the faces, options, page size and bytes_ at once.
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

TDynamicAtlas::~TDynamicAtlas() {
  {
    // The flag is set under the lock so that a worker between testing its condition and going to
    // sleep cannot miss the wake-up.
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  // Workers leave without emptying the queue, so this waits for drawings in progress only. The
  // joins must come before the members the workers use are destroyed.
  for (std::thread& worker : workers_) worker.join();
}

// Reads only members that stay fixed after construction, which lets workers call it at the same
// time without the lock.
TPagePixels TDynamicAtlas::Tile(const TGlyph& glyph) const {
  // The glyph alone on a page of its box's size, drawn and finished as the
  // offline build draws and finishes a page: every step is pixel by pixel,
  // so the tile is the glyph's box of the offline page.
  TPageLayout layout;
  layout.Width = glyph.Width;
  layout.Height = glyph.Height;
  layout.Pages = 1;
  layout.Places = {TBoxPlace{}};
  const TColor ink = settings_.Field ? clBlack : font_.Color;
  TPage page = DrawPage(layout, std::span<const TGlyph>(&glyph, 1), 0, ink);
  FinishPage(settings_, page, font_.Color, 1);
  return PagePixelsOf(PageImage(settings_, page, font_.Color));
}

void TDynamicAtlas::Request(std::span<const char32_t> codes) {
  std::size_t queued = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (char32_t code : codes) {
      // One lookup both tests and inserts, so a code that is repeated in `codes` or is still being
      // drawn is not queued twice. Failed and evicted codes have lost their entry and are
      // therefore queued afresh.
      auto [at, isNew] = entries_.try_emplace(code);
      if (isNew) {
        at->second.Glyph.Code = code;
        queue_.push_back(code);
        ++waiting_;
        ++queued;
      } else if (at->second.Slot >= 0) {
        // This is what protects a held glyph from eviction in the current frame. Codes without a
        // box have slot -1: they take no room and have nothing to mark.
        TouchLocked(slots_[static_cast<std::size_t>(at->second.Slot)], at->second.Slot);
      }
    }
  }
  if (queued == 0) return;
  queued_ += queued;
  if (queued == 1) {
    wake_.notify_one();
  } else {
    wake_.notify_all();
  }
}

void TDynamicAtlas::TouchLocked(TSlot& slot, int index) {
  // The set is ordered by the frame, so the old key must go before Used changes; afterwards it
  // could no longer be found. Slot 5 going from frame 3 to frame 7 swaps {3, 5} for {7, 5}. A slot
  // not yet polled is not in the set and only has its frame updated.
  if (slot.Here) lru_.erase({slot.Used, index});
  slot.Used = frame_;
  if (slot.Here) lru_.insert({slot.Used, index});
}

void TDynamicAtlas::Frame() {
  const std::lock_guard<std::mutex> hold(lock_);
  // Nothing is evicted here. Slots whose Used is now below frame_ merely become candidates when
  // PlaceLocked runs out of room.
  ++frame_;
}

void TDynamicAtlas::Work() {
  // Each worker draws with a rasteriser of its own and shares only the face source.
  const std::unique_ptr<TGlyphRasteriser> rasteriser = faces_.Source->NewWorker();
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  for (;;) {
    // Every pass but the first arrives here holding the lock, from the end of the body or from a
    // continue. It must be released before the spin, or Request could not add the very code the
    // worker is looking for.
    if (hold.owns_lock()) hold.unlock();
    // A glyph asked for soon after the last one is taken without the
    // scheduler's wake-up: the worker looks for a short while first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (queued_.load() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    // The spin is only a hint: another worker may have taken the code meanwhile, so the queue
    // itself is tested under the lock.
    hold.lock();
    wake_.wait(hold, [&] { return ending_ || !queue_.empty(); });
    if (ending_) return;
    const char32_t code = queue_.front();
    queue_.pop_front();
    --queued_;
    // Drawing is the slow part and runs unlocked, so requests, polls and other workers go on
    // meanwhile. The code's entry stays Queued until the lock is taken again.
    hold.unlock();
    TGlyph glyph;
    std::optional<TPagePixels> tile;
    std::string failure;
    try {
      glyph = IsGlyphCode(code) ? DrawGlyphIndex(*faces_.Source, *rasteriser, FaceOfGlyphCode(code),
                                                 IndexOfGlyphCode(code), code, glyphOptions_)
                                : DrawGlyph(*faces_.Source, *rasteriser, code, glyphOptions_);
      if (IsGlyphCode(code) &&
          static_cast<std::size_t>(FaceOfGlyphCode(code)) >= faces_.Matches.size()) {
        failure = CodeName(code) + ": the atlas has " +
                  IntToStr(static_cast<int>(faces_.Matches.size())) + " face(s), numbered from 0";
      } else if (!glyph.Present && glyph.Index != 0) {
        // The face has a glyph for it, which it cannot load or draw.
        failure = "the glyph of " + CodeName(code) + " in " +
                  FaceName(faces_.Matches[static_cast<std::size_t>(std::max(glyph.Face, 0))].Face) +
                  " cannot be loaded; the face is damaged there";
      } else if (!glyph.Present && !glyphOptions_.KeepMissing) {
        failure = "no face of the atlas has a glyph for " + CodeName(code);
      } else if (glyph.Width > 0 && glyph.Height > 0) {
        tile = Tile(glyph);
        // A page has one pixel size throughout, so a tile of another size cannot be pasted,
        // whatever its dimensions.
        if (tile->Bytes != bytes_) {
          failure = "the glyph of " + CodeName(code) +
                    " has colours of its own, which pages of coverage alone cannot carry";
        }
      }
    } catch (const std::exception& e) {
      // An exception must not leave the thread function, as that would end the program; it becomes
      // this code's failure and the worker carries on.
      failure = CodeName(code) + ": " + e.what();
    }
    hold.lock();
    auto entry = entries_.find(code);
    if (entry == entries_.end()) continue;
    // The reference outlives the evictions below: erasing from an unordered_map leaves other
    // elements in place, and this code is in no slot's Codes yet, so it cannot be evicted itself.
    TEntry& e = entry->second;
    if (failure.empty() && tile) {
      // Two characters that the face maps to the same glyph share one box. The second drops the
      // tile it has just drawn and takes over the slot. Glyphs without a face (negative number)
      // are never shared.
      const std::pair<int, unsigned> key{glyph.Face, glyph.Index};
      const auto shared = glyph.Face >= 0 ? slotOf_.find(key) : slotOf_.end();
      if (shared != slotOf_.end()) {
        e.Slot = shared->second;
      } else if (auto place = PlaceOrNothing(glyph.Width, glyph.Height, failure)) {
        TSlot slot;
        slot.Box.Page = place->Page;
        slot.Box.X = place->X;
        slot.Box.Y = place->Y;
        slot.Box.Width = glyph.Width;
        slot.Box.Height = glyph.Height;
        slot.Key = key;
        slot.Used = frame_;
        e.Slot = static_cast<int>(slots_.size());
        slots_.push_back(std::move(slot));
        if (glyph.Face >= 0) slotOf_[key] = e.Slot;
        // The worker does not touch the page's pixels, which the render thread may be reading
        // without the lock. The tile names its slot rather than a position, so it still lands
        // correctly if Compact moves the box before the poll.
        tiles_.push_back({e.Slot, std::move(*tile)});
      } else if (failure.empty()) {
        failure = "no room for the glyph of " + CodeName(code) + " (" + IntToStr(glyph.Width) +
                  " x " + IntToStr(glyph.Height) + "): " + IntToStr(maxPages_) + " page(s) of " +
                  IntToStr(width_) + " x " + IntToStr(height_) +
                  " hold glyphs asked for in this frame";
      }
    }
    // Were the two counts swapped, a poll without the lock could see nothing waiting and nothing
    // new, and a caller looping until Waiting is 0 would stop before this glyph. A poll that sees
    // the news early blocks on the lock until done_ is filled.
    ++news_;
    --waiting_;
    if (!failure.empty()) {
      done_.Failed.push_back({code, failure});
      // Forgetting the code lets a later Request try again, for instance once older glyphs can be
      // evicted.
      entries_.erase(entry);
      continue;
    }
    // Looked up only now, because the push_back above may have moved the slots in memory.
    TSlot* slot = e.Slot >= 0 ? &slots_[static_cast<std::size_t>(e.Slot)] : nullptr;
    if (slot != nullptr) {
      slot->Codes.push_back(code);
      TouchLocked(*slot, e.Slot);
      // Copies the box of the slot, perhaps first made for another character; the lines below then
      // set what belongs to this code.
      e.Glyph = slot->Box;
    }
    e.Glyph.Code = code;
    e.Glyph.XOffset = glyph.Width > 0 ? glyph.XOffset : 0;
    e.Glyph.YOffset = glyph.Height > 0 ? glyph.YOffset : 0;
    e.Glyph.Advance = glyph.Advance;
    e.Glyph.Face =
        glyph.Face >= 0 && glyph.Face < static_cast<int>(faces_.Matches.size()) ? glyph.Face : -1;
    glyph.Coverage.clear();
    glyph.Rgba.clear();
    glyph.Outline.clear();
    glyph.Shadow.clear();
    e.Facts = std::move(glyph);
    // Drawn, not Here: Find keeps silent about the glyph until Poll has put its pixels on the
    // page.
    e.State = TEntry::TState::Drawn;
    done_.Ready.push_back(e.Glyph);
  }
}

std::unique_ptr<TDynamicAtlas::TPageStore> TDynamicAtlas::BlankPage(TPageSpace space) const {
  auto page = std::make_unique<TPageStore>(TPageStore{std::move(space), {}});
  page->Pixels.resize(static_cast<std::size_t>(width_) * height_ * bytes_);
  // Pixel by pixel, since an empty pixel need not be all zero bytes once the page's finishing is
  // applied.
  for (std::size_t p = 0; p < page->Pixels.size(); p += static_cast<std::size_t>(bytes_))
    std::memcpy(&page->Pixels[p], background_.data(), static_cast<std::size_t>(bytes_));
  return page;
}

std::optional<TBoxPlace> TDynamicAtlas::PlaceOrNothing(int width, int height,
                                                       std::string& failure) {
  try {
    // A page is filled before it is added to pages_, so running out of memory leaves the pages as
    // they were and costs only this glyph.
    return PlaceLocked(width, height);
  } catch (const std::bad_alloc&) {
    failure = "out of memory for a new page";
    return std::nullopt;
  }
}

std::optional<TBoxPlace> TDynamicAtlas::PlaceLocked(int width, int height) {
  // Tries the open pages from the first, then a new page, then one eviction before starting over.
  // The room of one evicted box may not be enough, so several can go for one glyph; each round
  // removes a slot from lru_, so the loop ends.
  for (;;) {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (auto place = pages_[p]->Space.Place(width, height)) {
        return TBoxPlace{static_cast<int>(p), place->X, place->Y};
      }
    }
    if (static_cast<int>(pages_.size()) < maxPages_) {
      pages_.push_back(BlankPage(TPageSpace(width_, height_, settings_.Spacing)));
      pageCount_ = static_cast<int>(pages_.size());
      if (auto place = pages_.back()->Space.Place(width, height)) {
        return TBoxPlace{static_cast<int>(pages_.size() - 1), place->X, place->Y};
      }
      return std::nullopt;  // larger than a page
    }
    // The least recently asked for, never one of this frame.
    if (lru_.empty() || lru_.begin()->first >= frame_) return std::nullopt;
    // The set's first element has the lowest frame and, among equals, the lowest slot index. In
    // frame 9 a first element {7, 4} gives up slot 4, while {9, 2} would have ended the search
    // above.
    EvictLocked(lru_.begin()->second);
  }
}

void TDynamicAtlas::EvictLocked(int index) {
  TSlot& slot = slots_[static_cast<std::size_t>(index)];
  lru_.erase({slot.Used, index});
  // The slot remains in slots_ as a dead record and its index is not used again, so the indices
  // held by other entries and tiles stay right.
  slot.Here = slot.Live = false;
  pages_[static_cast<std::size_t>(slot.Box.Page)]->Space.Free(slot.Box.X, slot.Box.Y,
                                                              slot.Box.Width, slot.Box.Height);
  slotOf_.erase(slot.Key);
  for (char32_t code : slot.Codes) {
    entries_.erase(code);
    // One report for each code: a slot shared by two characters yields two.
    done_.Evicted.push_back(code);
    ++news_;
  }
  slot.Codes.clear();
}

void TDynamicAtlas::PasteLocked(int page, int x, int y, const TPagePixels& tile) {
  std::uint8_t* to = pages_[static_cast<std::size_t>(page)]->Pixels.data();
  const std::size_t row = static_cast<std::size_t>(tile.Width) * bytes_;
  for (int r = 0; r < tile.Height; ++r) {
    // No bounds are checked; the box must lie within the page. On a page 1024 wide with 4 bytes a
    // pixel, a box at x 10, y 2 starts at byte (2 * 1024 + 10) * 4 = 8232.
    std::memcpy(to + (static_cast<std::size_t>(y + r) * width_ + x) * bytes_,
                tile.Pixels.data() + r * row, row);
  }
}

TDynamicPoll TDynamicAtlas::Poll() {
  // Waiting first: a glyph no longer waited for is counted in news_.
  const std::size_t waiting = waiting_.load();
  if (news_.load() == 0) {
    TDynamicPoll nothing;
    nothing.Waiting = waiting;
    nothing.Pages = pageCount_.load();
    return nothing;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  // Reset under the lock, together with taking done_, so that news counted later belongs to the
  // next poll.
  news_ = 0;
  TDynamicPoll poll = std::move(done_);
  done_ = TDynamicPoll{};
  for (const TTile& tile : tiles_) {
    TSlot& slot = slots_[static_cast<std::size_t>(tile.Slot)];
    if (!slot.Live) continue;
    PasteLocked(slot.Box.Page, slot.Box.X, slot.Box.Y, tile.Pixels);
    poll.Dirty.push_back({slot.Box.Page, slot.Box.X, slot.Box.Y, slot.Box.Width, slot.Box.Height});
  }
  tiles_.clear();
  poll.Waiting = waiting_.load();
  poll.Pages = static_cast<int>(pages_.size());
  for (const TDynamicGlyph& g : poll.Ready) {
    auto entry = entries_.find(g.Code);
    if (entry == entries_.end()) continue;
    entry->second.State = TEntry::TState::Here;
    if (entry->second.Slot >= 0) {
      TSlot& slot = slots_[static_cast<std::size_t>(entry->second.Slot)];
      // With several codes on one slot, the first one polled enters it in lru_. Until then no
      // worker can evict the slot, so a box is not given away before its pixels were delivered.
      if (!slot.Here) {
        slot.Here = true;
        lru_.insert({slot.Used, entry->second.Slot});
      }
    }
  }
  return poll;
}

std::size_t TDynamicAtlas::Waiting() const {
  return waiting_.load();
}

int TDynamicAtlas::Pages() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(pages_.size());
}

const std::uint8_t* TDynamicAtlas::PagePixels(int page) const {
  const std::lock_guard<std::mutex> hold(lock_);
  if (page < 0 || page >= static_cast<int>(pages_.size())) return nullptr;
  // The pointer is used after the lock is gone. Pages are held through unique_ptr, so a worker
  // that opens another page may move the list but not this buffer.
  return pages_[static_cast<std::size_t>(page)]->Pixels.data();
}

std::optional<TDynamicGlyph> TDynamicAtlas::Find(char32_t code) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto entry = entries_.find(code);
  if (entry == entries_.end() || entry->second.State != TEntry::TState::Here) return std::nullopt;
  return entry->second.Glyph;
}

std::optional<int> TDynamicAtlas::Kerning(char32_t first, char32_t second) {
  if (IsGlyphCode(first) || IsGlyphCode(second)) return std::nullopt;
  const std::optional<TDynamicGlyph> a = Find(first), b = Find(second);
  if (!a || !b) return std::nullopt;
  // Only two glyphs of the faces' own, of one face, are kerned.
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!entries_.at(first).Facts.Present || !entries_.at(second).Facts.Present) return 0;
    const auto known = kernings_.find({first, second});
    if (known != kernings_.end()) return known->second;
  }
  std::vector<char32_t> pair{first, second};
  // The codes go to the engine in ascending order, as Contents passes them, whichever order was
  // asked for; the loop then picks the amount for this direction only.
  std::sort(pair.begin(), pair.end());
  int amount = 0;
  for (const TKerningPair& k : EngineKerningPairs(faces_.Request, pair)) {
    if (k.First == first && k.Second == second) amount = k.Amount;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  // Zero is stored too, so a pair without kerning does not reach the engine again. The engine ran
  // without the lock; two threads asking for the same pair at once both compute it and store the
  // same key.
  kernings_[{first, second}] = amount;
  return amount;
}

TAtlasContents TDynamicAtlas::Contents(const std::string& base, TFntForm form) {
  TGlyphSet glyphs;
  TPageLayout layout;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [code, entry] : entries_) {
      if (entry.State == TEntry::TState::Here) glyphs.Glyphs.push_back(entry.Facts);
    }
    // The map has no order of its own, and the places below are matched to the glyphs by position,
    // so the sort has to come first.
    std::sort(glyphs.Glyphs.begin(), glyphs.Glyphs.end(),
              [](const TGlyph& a, const TGlyph& b) { return a.Code < b.Code; });
    layout.Width = width_;
    layout.Height = height_;
    // An atlas that has opened no page is still described with one, which Snapshot fills with
    // background.
    layout.Pages = std::max<int>(1, static_cast<int>(pages_.size()));
    for (const TGlyph& g : glyphs.Glyphs) {
      const TDynamicGlyph& at = entries_.at(g.Code).Glyph;
      layout.Places.push_back({at.Page, at.X, at.Y});
    }
  }
  std::vector<TKerningPair> kernings;
  if (settings_.Kerning) {
    std::vector<char32_t> codes;
    for (const TGlyph& g : glyphs.Glyphs) {
      if (g.Present && !IsGlyphCode(g.Code)) codes.push_back(g.Code);
    }
    kernings = EngineKerningPairs(faces_.Request, codes);
  }
  const TPackedNames names = PackedFileNames(base, layout.Pages, IsJsonForm(form));
  TGlyphBoxes boxes;
  TBMFont fnt =
      DescriptorOf(settings_, face_, font_, metrics_, glyphs, layout, names, kernings, boxes);
  return ContentsOf(std::move(fnt), faces_.Matches, glyphs);
}

void TDynamicAtlas::Snapshot(const std::string& output) {
  const std::string base = AtlasFilesStem(output, TAtlasLayout::Packed);
  // A snapshot always has a descriptor, so settings that ask for none get the text form.
  const TFntForm form = settings_.Fnt == TFntForm::None ? TFntForm::Text : settings_.Fnt;
  const TAtlasContents contents = Contents(base, form);
  const std::vector<std::uint8_t> descriptor = EncodeDescriptor(form, contents.Descriptor);
  const int count = static_cast<int>(contents.Descriptor.Pages.size());
  const TPackedNames names = PackedFileNames(base, count, IsJsonForm(form));
  std::vector<std::vector<std::uint8_t>> pngs(static_cast<std::size_t>(count));
  for (int p = 0; p < count; ++p) {
    std::vector<std::uint8_t> pixels;
    {
      // Locked for one page's copy at a time; the slow PNG encoding works on the copy while
      // workers go on.
      const std::lock_guard<std::mutex> hold(lock_);
      if (p < static_cast<int>(pages_.size())) {
        pixels = pages_[static_cast<std::size_t>(p)]->Pixels;
      } else {  // an atlas without glyphs: one page of none
        for (int i = 0; i < width_ * height_; ++i) {
          pixels.insert(pixels.end(), background_.begin(), background_.end());
        }
      }
    }
    pngs[static_cast<std::size_t>(p)] =
        bytes_ == 1 ? EncodePlanePng(pixels.data(), width_, height_, 0, true, glyphOptions_.Jobs)
                    : EncodeRgbaPng(pixels.data(), width_, height_, glyphOptions_.Jobs);
  }
  std::vector<TSetFile> files;
  for (int p = 0; p < count; ++p)
    files.push_back({names.Pages[static_cast<std::size_t>(p)], pngs[static_cast<std::size_t>(p)]});
  files.push_back({names.Descriptor, descriptor});
  try {
    WriteAtlasSet(files);
  } catch (const ESetWriteError& e) {
    throw Exception(e.File + ": " + e.Message + "; no file was replaced");
  }
}

void TDynamicAtlas::WarmStart(const TAtlasContents& contents,
                              const std::vector<TPagePixels>& pages) {
  const TBMFont& fnt = contents.Descriptor;
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t i = 0; i < fnt.Chars.size(); ++i) {
    const TBMChar& c = fnt.Chars[i];
    // A character already requested or here keeps its entry; the given atlas does not replace it.
    if (entries_.count(c.Id) != 0) continue;
    TEntry entry;
    entry.State = TEntry::TState::Here;
    TDynamicGlyph& g = entry.Glyph;
    g.Code = c.Id;
    g.Advance = c.XAdvance;
    g.Face = i < contents.CharFaces.size() ? contents.CharFaces[i] : -1;
    TGlyph& facts = entry.Facts;
    facts.Code = c.Id;
    facts.Present = true;
    facts.Advance = c.XAdvance;
    facts.Face = g.Face;
    if (c.Width > 0 && c.Height > 0) {
      const std::size_t page = static_cast<std::size_t>(c.Page);
      const int w = static_cast<int>(c.Width), h = static_cast<int>(c.Height);
      const int x = static_cast<int>(c.X), y = static_cast<int>(c.Y);
      // The box must fit both this atlas's page and the page it is read from, which may differ in
      // size, and the pixels must have the same number of bytes.
      if (page >= pages.size() || pages[page].Bytes != bytes_ || x + w > width_ ||
          y + h > height_ || x + w > pages[page].Width || y + h > pages[page].Height) {
        throw ESettingsError("the atlas to start from does not fit this atlas's pages: the char " +
                             CodeName(c.Id) + " lies beyond a page of " + IntToStr(width_) + " x " +
                             IntToStr(height_) + " or its page's pixels differ in form");
      }
      // Opens all pages up to the one needed, so page numbers stay those of the given atlas: a
      // char on page 2 with one page open adds pages 1 and 2.
      while (pages_.size() <= page) {
        if (static_cast<int>(pages_.size()) >= maxPages_) {
          throw ESettingsError("the atlas to start from has more pages than the " +
                               IntToStr(maxPages_) + " this atlas may have");
        }
        pages_.push_back(BlankPage(TPageSpace(width_, height_, settings_.Spacing)));
        pageCount_ = static_cast<int>(pages_.size());
      }
      // Reserves the box at its given position, so that later glyphs are not placed over it.
      pages_[page]->Space.Take(x, y, w, h);
      TPagePixels tile;
      tile.Width = w;
      tile.Height = h;
      tile.Bytes = bytes_;
      const std::size_t row = static_cast<std::size_t>(w) * bytes_;
      for (int r = 0; r < h; ++r) {
        // Steps by the source page's own width. From a page 512 wide, row 3 at x 10 begins at
        // pixel 3 * 512 + 10 = 1546, whatever width_ is.
        const std::uint8_t* from =
            pages[page].Pixels.data() +
            (static_cast<std::size_t>(y + r) * pages[page].Width + x) * bytes_;
        tile.Pixels.insert(tile.Pixels.end(), from, from + row);
      }
      PasteLocked(static_cast<int>(page), x, y, tile);
      done_.Dirty.push_back({static_cast<int>(page), x, y, w, h});
      ++news_;
      g.Page = c.Page;
      g.X = x;
      g.Y = y;
      g.Width = facts.Width = w;
      g.Height = facts.Height = h;
      g.XOffset = facts.XOffset = c.XOffset;
      g.YOffset = facts.YOffset = c.YOffset;
      TSlot slot;
      slot.Box = g;
      // Real faces are numbered from 0 and a missing face is -1, so keys from -2 downwards clash
      // with neither; with 5 slots the key is -7. It is not entered in slotOf_, so a later
      // character with the same glyph is drawn into a slot of its own.
      slot.Key = {-2 - static_cast<int>(slots_.size()), 0};  // shares with none
      slot.Codes = {c.Id};
      slot.Used = frame_;
      // The pixels are on the page already, so the slot can be evicted without waiting for a poll,
      // though not in the frame in which it was placed.
      slot.Here = true;
      entry.Slot = static_cast<int>(slots_.size());
      lru_.insert({slot.Used, entry.Slot});
      slots_.push_back(std::move(slot));
    }
    done_.Ready.push_back(g);
    ++news_;
    entries_.emplace(c.Id, std::move(entry));
  }
}

std::vector<TDynamicMove> TDynamicAtlas::Compact() {
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<int> live;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // Takes in slots that are drawn but not yet polled, since their room is reserved as well.
    if (slots_[i].Live) live.push_back(static_cast<int>(i));
  }
  // Tallest first, then widest, as the offline packer takes boxes.
  std::stable_sort(live.begin(), live.end(), [&](int a, int b) {
    const TDynamicGlyph& x = slots_[static_cast<std::size_t>(a)].Box;
    const TDynamicGlyph& y = slots_[static_cast<std::size_t>(b)].Box;
    return std::pair(x.Height, x.Width) > std::pair(y.Height, y.Width);
  });
  std::vector<TPageSpace> spaces;
  std::vector<TBoxPlace> places;
  for (int index : live) {
    const TDynamicGlyph& box = slots_[static_cast<std::size_t>(index)].Box;
    std::optional<TBoxPlace> place;
    for (std::size_t p = 0; p < spaces.size() && !place; ++p) {
      if (auto at = spaces[p].Place(box.Width, box.Height))
        place = TBoxPlace{static_cast<int>(p), at->X, at->Y};
    }
    if (!place && spaces.size() < pages_.size()) {
      spaces.emplace_back(width_, height_, settings_.Spacing);
      if (auto at = spaces.back().Place(box.Width, box.Height))
        place = TBoxPlace{static_cast<int>(spaces.size() - 1), at->X, at->Y};
    }
    // Only local plans exist up to here, so giving up leaves pages, slots and entries untouched.
    // An empty result also comes back when every glyph kept its position.
    if (!place) return {};  // the glyphs hold their places
    places.push_back(*place);
  }
  // The new pages, each glyph's box copied from where it was.
  std::vector<std::unique_ptr<TPageStore>> pages;
  for (TPageSpace& space : spaces) {
    pages.push_back(BlankPage(std::move(space)));
  }
  std::vector<TDynamicMove> moves;
  const std::size_t stride = static_cast<std::size_t>(width_) * bytes_;
  for (std::size_t i = 0; i < live.size(); ++i) {
    TSlot& slot = slots_[static_cast<std::size_t>(live[i])];
    const TBoxPlace& to = places[i];
    const std::size_t row = static_cast<std::size_t>(slot.Box.Width) * bytes_;
    const std::uint8_t* from = pages_[static_cast<std::size_t>(slot.Box.Page)]->Pixels.data();
    std::uint8_t* into = pages[static_cast<std::size_t>(to.Page)]->Pixels.data();
    for (int r = 0; r < slot.Box.Height; ++r) {
      // Old and new pages exist side by side, so no copy can overwrite a box still to be read. For
      // a slot not yet polled this copies a box without its glyph; Poll pastes the tile at the new
      // place.
      std::memcpy(into + static_cast<std::size_t>(to.Y + r) * stride +
                      static_cast<std::size_t>(to.X) * bytes_,
                  from + static_cast<std::size_t>(slot.Box.Y + r) * stride +
                      static_cast<std::size_t>(slot.Box.X) * bytes_,
                  row);
    }
    const bool moved = to.Page != slot.Box.Page || to.X != slot.Box.X || to.Y != slot.Box.Y;
    for (char32_t code : slot.Codes) {
      TEntry& entry = entries_.at(code);
      // The caller has not heard of glyphs that are only Drawn, so they are no moves to it.
      if (moved && entry.State == TEntry::TState::Here) {
        moves.push_back({code, slot.Box.Page, slot.Box.X, slot.Box.Y, to.Page, to.X, to.Y});
      }
      entry.Glyph.Page = to.Page;
      entry.Glyph.X = to.X;
      entry.Glyph.Y = to.Y;
    }
    slot.Box.Page = to.Page;
    slot.Box.X = to.X;
    slot.Box.Y = to.Y;
  }
  // Glyphs drawn but not yet polled are reported at their new places.
  for (TDynamicGlyph& ready : done_.Ready) {
    const auto entry = entries_.find(ready.Code);
    if (entry != entries_.end()) ready = entry->second.Glyph;
  }
  // Frees the old pages, so pointers from PagePixels have to be fetched again after a compaction
  // that went through. Slot indices and frames are unchanged, so lru_, slotOf_ and tiles_ need no
  // update.
  pages_ = std::move(pages);
  pageCount_ = static_cast<int>(pages_.size());
  for (std::size_t p = 0; p < pages_.size(); ++p)
    done_.Dirty.push_back({static_cast<int>(p), 0, 0, width_, height_});
  // Makes the next Poll take the lock and hand over the dirty pages even if no glyph was drawn
  // meanwhile.
  ++news_;
  std::sort(moves.begin(), moves.end(),
            [](const TDynamicMove& a, const TDynamicMove& b) { return a.Code < b.Code; });
  return moves;
}
