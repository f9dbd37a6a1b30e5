// A recording stand-in for the toolkit: windows and browsers that remember
// what the framework asked of them, in one shared journal.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "TApplication.h"
#include "TRegion.h"

struct Journal {
  std::vector<std::string> entries;
  void Add(std::string entry) { entries.push_back(std::move(entry)); }
  bool Contains(const std::string& entry) const;
  // Position of the first entry that starts with the prefix, or -1.
  int IndexOf(const std::string& prefix) const;
};

class FakeWindowPeer : public WindowPeer {
 public:
  FakeWindowPeer(Journal& journal, const WindowDescription& description, WindowEvents& reportTo)
      : caption(description.CaptionUtf8), bounds(description.Bounds), events(reportTo), journal_(journal) {}
  void SetCaption(const std::string& utf8) override { caption = utf8; }
  void SetBounds(const TRect& b) override { bounds = b; }
  void Show() override { journal_.Add("show"); shown = true; }
  void Hide() override { shown = false; }
  void Iconify() override { journal_.Add("iconify"); }
  void SetShape(const TRegion* region) override { shape = region; }
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  void BeginMoveFromCurrentPress() override { journal_.Add("move"); }

  std::string caption;
  TRect bounds;
  bool shown = false;
  const TRegion* shape = nullptr;
  std::vector<TRect> invalidated;
  WindowEvents& events;

 private:
  Journal& journal_;
};

// A browser with a history of addresses. By default its engine starts when
// asked and every step through the history commits at once; a test can hold
// either back and let it happen later.
class FakeBrowserPeer : public BrowserPeer {
 public:
  FakeBrowserPeer(Journal& journal, const PageRules& given, BrowserEvents& reportTo)
      : rules(given), events(reportTo), journal_(journal) {}
  void StartEngine() override;
  void LoadUri(const std::string& uri) override;
  // An entry's item is the one of the same place in items, where there is
  // one; or else the program's, numbered by its place.
  std::optional<HistoryItem> HistoryItemAt(int offset) override;
  void GoToHistoryItem(int offset) override;
  void Reload() override { journal_.Add("reload"); }
  // The history stays; a step asked of the ended process never commits.
  void EndWebProcess() override;
  void SetBounds(const TRect& b) override { bounds = b; }
  void Focus() override { journal_.Add("focus"); }
  bool ShowsPageDialog() override { return showsDialog; }
  // Answered, when the test says so, with the address of the current entry.
  void AskPageToAnswer(std::function<void(const std::string&)> answered) override;

  // Commits the step asked for last.
  void Commit();

  std::vector<std::string> history;
  std::vector<HistoryItem> items;
  int index = -1;
  TRect bounds;
  bool startsWhenAsked = true;
  bool commitsAtOnce = true;
  // The current item moves as soon as a step is asked for, as the engine's
  // does, rather than once the page commits.
  bool movesAtOnce = false;
  bool showsDialog = false;
  // The process asked to end reports its end at once, rather than when the
  // test says so.
  bool endsAtOnce = true;
  std::vector<int> requestedOffsets;
  // The questions asked of the page's process, not yet answered.
  std::vector<std::function<void()>> questions;
  // The rules the view was given as it was made.
  const PageRules rules;
  BrowserEvents& events;

 private:
  Journal& journal_;
};

// Text as the recording backend measures it: simple metrics, the same on
// every machine. A font's text height is its character height times 1164 /
// 1000, rounded (the ascent and descent of the face that stands in for the
// classic sans serif); each character of a text is 6 / 10 of the character
// height wide, rounded up, and a text's box is one text height high.
int FakeTextHeight(const TextFont& font);
int FakeCharacterWidth(const TextFont& font);

class FakeBackend : public Backend {
 public:
  bool Initialize(const std::string&) override { return true; }
  void SetApplicationName(const std::string& utf8) override { applicationName = utf8; }
  TTextSize MeasureText(const TextFont& font, const std::string& utf8) override;
  int FontTextHeight(const TextFont& font) override { return FakeTextHeight(font); }
  // Records the text and marks its box on the target, at the target's
  // resolution, with every other device pixel of the font's colour (so
  // that text is the one thing not drawn in blocks), inside the clip.
  void DrawText(const PixelView& target, const TRect& clip, int x, int y, const TextFont& font,
                const std::string& utf8, int scale) override;
  // Decodes the compiled-in PNG with cairo alone.
  DecodedImage DecodeResourceImage(const std::string& path) override;
  std::unique_ptr<WindowPeer> CreateWindowPeer(const WindowDescription& description, WindowEvents& events) override;
  std::unique_ptr<BrowserPeer> CreateBrowserPeer(WindowPeer&, const TRect& bounds, const PageRules& rules,
                                                 BrowserEvents& events) override;
  void RunLoop() override {
    journal.Add("loop");
    if (duringLoop) duringLoop();
  }
  void QuitLoop() override { journal.Add("quit"); }
  std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) override;
  // Lets every pending timer elapse, as if its time had come; returns how
  // many did.
  int ElapseTimers();
  // The delays of the timers still to elapse, in the order they were started.
  std::vector<std::chrono::milliseconds> PendingDelays() const;
  void ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) override;
  TRect WorkArea() override { return monitor; }
  int FontDensity() override { return fontDensity; }
  bool OpenWithDesktopHandler(const std::string& uri) override {
    journal.Add("hand over " + uri);
    return desktopHasHandlers;
  }

  Journal journal;
  std::function<void()> duringLoop;
  TRect monitor = Bounds(0, 0, 1024, 768);
  bool browserSetupFails = false;
  bool desktopHasHandlers = true;
  int fontDensity = 96;
  // A recorded window is on the screen as soon as it exists, unless a test
  // wants to say when.
  bool windowsShownAtOnce = true;
  std::string applicationName;
  struct Message {
    std::string caption;
    std::string text;
    MessageIcon icon;
  };
  std::vector<Message> messages;
  struct DrawnText {
    std::string text;
    TextFont font;
    // The box's top-left and the clip, in the target's window coordinates.
    int x, y;
    TRect clip;
    int scale;
  };
  std::vector<DrawnText> drawnTexts;
  std::vector<std::string> decodedImages;
  FakeWindowPeer* window = nullptr;
  FakeBrowserPeer* browser = nullptr;

  struct PendingTimer {
    std::chrono::milliseconds delay;
    std::function<void()> elapsed;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<PendingTimer>> timers;
};

// Installs a fresh fake backend and a fresh application object for one test.
class FakeEnvironment {
 public:
  FakeEnvironment();
  ~FakeEnvironment();
  FakeBackend backend;

 private:
  TApplication application_;
  TApplication* saved_;
};
