/*
 * Implements the recording toolkit: requests are noted in a shared journal or in lists, and what
 * an engine or a clock would do by itself happens when the test's switches or calls say so. The
 * browser keeps a history and an index into it, and steps asked for wait in requestedOffsets until
 * Commit reports them. A timer's state is shared by the backend's list and the handle its caller
 * owns, so dropping the handle cancels it. FakeEnvironment puts a backend and an application in
 * place for its own lifetime.
 */
#include "FakeBackend.h"

#include <cairo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstring>

#include "Exceptions.h"

// For a PixelSize of 16 this is (18624 + 500) / 1000 = 19, and the character width below is (96 +
// 9) / 10 = 10.
int FakeTextHeight(const TextFont& font) { return (font.PixelSize * 1164 + 500) / 1000; }
int FakeCharacterWidth(const TextFont& font) { return (font.PixelSize * 6 + 9) / 10; }

TTextSize FakeBackend::MeasureText(const TextFont& font, const std::string& utf8) {
  // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx, so a
  // two-byte Cyrillic letter counts once.
  const auto characters = std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (characters == 0) return {};
  return {static_cast<int>(characters) * FakeCharacterWidth(font), FakeTextHeight(font)};
}

void FakeBackend::DrawText(const PixelView& target, const TRect& clip, int x, int y, const TextFont& font,
                           const std::string& utf8, int scale) {
  // Recorded before clipping, so a text that lies wholly outside the clip still appears in the
  // list.
  drawnTexts.push_back({utf8, font, x, y, clip, scale});
  const TTextSize size = MeasureText(font, utf8);
  const TRect box = Bounds(x, y, size.Width, size.Height).Intersect(clip);
  const std::uint32_t ink = (std::uint32_t(RedOf(font.Color)) << 16) | (std::uint32_t(GreenOf(font.Color)) << 8) |
                            std::uint32_t(BlueOf(font.Color));
  // The box is in window coordinates and the target in device pixels, hence the scale. Only the
  // right and bottom edges of the target are checked here, so the clip has to keep the box from
  // starting at negative coordinates.
  for (int ty = box.Top * scale; ty < box.Bottom * scale && ty < target.Height; ++ty) {
    // Stride counts bytes, so the row is found through a byte pointer before it is used as 32-bit
    // pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(target.Data) +
                                                 static_cast<std::ptrdiff_t>(ty) * target.Stride);
    for (int tx = box.Left * scale; tx < box.Right * scale && tx < target.Width; ++tx) {
      if ((tx + ty) % 2 == 0) row[tx] = ink;
    }
  }
}

namespace {
// Feeds cairo's PNG decoder from memory; at moves forward by each piece read, and a request for
// more than is left fails without copying a part.
struct PngReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t at = 0;
  static cairo_status_t Read(void* self, unsigned char* into, unsigned int length) {
    auto* reader = static_cast<PngReader*>(self);
    if (reader->size - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(into, reader->data + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};
}  // namespace

DecodedImage FakeBackend::DecodeResourceImage(const std::string& path) {
  decodedImages.push_back(path);
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) throw Exception("image " + path + ": cannot be read");
  gsize size = 0;
  PngReader reader{static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size)), size};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(PngReader::Read, &reader);
  // The decoder has read all it needs by the time it returns, so the bytes can be released before
  // its result is examined.
  g_bytes_unref(bytes);
  // Cairo reports a failure through an error surface rather than null, and that surface is
  // destroyed before the throw.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw Exception("image " + path + ": not a PNG");
  }
  DecodedImage image{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < image.Height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.Width; ++x) {
      // Cairo keeps colour premultiplied; the image is given as stored.
      const std::uint32_t p = row[x];
      // Without an alpha channel the top byte of a pixel is undefined, so such pixels count as
      // opaque.
      const std::uint32_t alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
      auto channel = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xFF;
        // Divides the alpha back out, rounding to nearest: a stored 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128. Fully transparent pixels have no colour to recover and become 0, which
        // also avoids dividing by zero.
        return alpha == 0 ? 0u : std::min<std::uint32_t>(255, (c * 255 + alpha / 2) / alpha);
      };
      image.Pixels.push_back((channel(16) << 16) | (channel(8) << 8) | channel(0));
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

// Matches by prefix, as IndexOf does, so "load" is found in any entry that begins with it.
bool Journal::Contains(const std::string& entry) const { return IndexOf(entry) >= 0; }

int Journal::IndexOf(const std::string& prefix) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

void FakeBrowserPeer::LoadUri(const std::string& uri) {
  journal_.Add("load " + uri);
  // A new load discards the entries ahead of the current one: at index 1 of four entries the list
  // is cut to two, and the new address becomes index 2.
  if (index + 1 < static_cast<int>(history.size())) history.resize(static_cast<size_t>(index + 1));
  history.push_back(uri);
  index = static_cast<int>(history.size()) - 1;
}

void FakeBrowserPeer::StartEngine() {
  journal_.Add("engine");
  if (startsWhenAsked) events.EngineStarted();
}

void FakeBrowserPeer::GoToHistoryItem(int offset) {
  journal_.Add(offset < 0 ? "back" : offset > 0 ? "forward" : "current item");
  requestedOffsets.push_back(offset);
  // With movesAtOnce the index changes here, and Commit then leaves it alone so that the step is
  // not counted twice.
  if (movesAtOnce) {
    index += offset;
    events.HistoryMoved();
  }
  if (commitsAtOnce) Commit();
}

void FakeBrowserPeer::AskPageToAnswer(std::function<void(const std::string&)> answered) {
  // The address is looked up when the question is run, not when it is asked, so a move in between
  // changes the answer. The closure holds this peer and must not be run after it is gone.
  questions.push_back([this, answered = std::move(answered)] {
    answered(index >= 0 && index < static_cast<int>(history.size()) ? history[static_cast<std::size_t>(index)] : "");
  });
}

void FakeBrowserPeer::Commit() {
  if (requestedOffsets.empty()) return;
  // Of several steps held back only the last counts: after -1 and then -2 the index moves by -2.
  if (!movesAtOnce) index += requestedOffsets.back();
  // Cleared before the event, so a step that the handler asks for is not wiped out with the old
  // ones.
  requestedOffsets.clear();
  events.NavigationSettled(true);
}

std::optional<HistoryItem> FakeBrowserPeer::HistoryItemAt(int offset) {
  const int at = index + offset;
  if (at < 0 || at >= static_cast<int>(history.size())) return std::nullopt;
  if (at < static_cast<int>(items.size())) return items[static_cast<std::size_t>(at)];
  return HistoryItem{.Id = static_cast<unsigned long>(at) + 1, .Uri = history[static_cast<std::size_t>(at)],
                     .ByProgram = true, .SinceInput = std::nullopt};
}

void FakeBrowserPeer::EndWebProcess() {
  journal_.Add("end process");
  // Leaves a later Commit with nothing to report.
  requestedOffsets.clear();
  if (endsAtOnce) events.WebProcessEnded(true);
}

namespace {
// Destroying the handle only marks the shared state; the entry stays in the backend's list, where
// PendingDelays and ElapseTimers pass over it.
struct FakeTimer : Timer {
  explicit FakeTimer(std::shared_ptr<FakeBackend::PendingTimer> timer) : pending(std::move(timer)) {}
  ~FakeTimer() override { pending->cancelled = true; }
  std::shared_ptr<FakeBackend::PendingTimer> pending;
};
}  // namespace

std::unique_ptr<Timer> FakeBackend::StartTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) {
  timers.push_back(std::make_shared<PendingTimer>(PendingTimer{delay, std::move(elapsed)}));
  return std::make_unique<FakeTimer>(timers.back());
}

std::vector<std::chrono::milliseconds> FakeBackend::PendingDelays() const {
  std::vector<std::chrono::milliseconds> delays;
  for (const auto& timer : timers) {
    if (!timer->cancelled) delays.push_back(timer->delay);
  }
  return delays;
}

int FakeBackend::ElapseTimers() {
  // The list is taken out first, so timers started by the callbacks land in a fresh list and wait
  // for the next call. The local copy also keeps a timer's state alive if its callback destroys
  // the handle.
  auto due = std::move(timers);
  timers.clear();
  int count = 0;
  for (auto& timer : due) {
    // Looked at just before each timer's turn, so an earlier callback can still cancel a later
    // timer of the same batch.
    if (timer->cancelled) continue;
    timer->cancelled = true;
    ++count;
    timer->elapsed();
  }
  return count;
}

std::unique_ptr<WindowPeer> FakeBackend::CreateWindowPeer(const WindowDescription& description,
                                                          WindowEvents& events) {
  auto peer = std::make_unique<FakeWindowPeer>(journal, description, events);
  // Set before NativeShown, so a handler can already reach the window through the backend,
  // although the caller has not yet received the peer. The pointer does not own it.
  window = peer.get();
  journal.Add("window");
  if (windowsShownAtOnce) events.NativeShown();
  return peer;
}

std::unique_ptr<BrowserPeer> FakeBackend::CreateBrowserPeer(WindowPeer&, const TRect& bounds,
                                                            const PageRules& rules, BrowserEvents& events) {
  if (browserSetupFails) throw EOleException(E_FAIL_STATUS, "no engine");
  auto peer = std::make_unique<FakeBrowserPeer>(journal, rules, events);
  peer->bounds = bounds;
  browser = peer.get();
  journal.Add("browser");
  return peer;
}

void FakeBackend::ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) {
  journal.Add("message " + text);
  messages.push_back({caption, text, icon});
}

FakeEnvironment::FakeEnvironment() : saved_(Application) {
  Application = &application_;
  InstallBackend(&backend);
}

// Components go first, while this backend and application are still installed for their
// destructors to use. The loop ends only because a deleted component leaves the list.
FakeEnvironment::~FakeEnvironment() {
  while (!application_.Components().empty()) delete application_.Components().back();
  InstallBackend(nullptr);
  Application = saved_;
}
