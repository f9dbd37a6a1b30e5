// The GTK side of the framework: a toplevel window with a drawing surface
// and a WebKit view as its only native child. It translates native events
// for the framework and carries out what the framework asks.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "GtkWindowAccessibility.h"
#include "GtkWindowInput.h"
#include "GtkWindowMover.h"
#include "GtkWindowSurface.h"
#include "Sandbox.h"

// A top-level window: it is placed, shown, shaped and closed here; its
// surface, its input, its moves and what assistive technology sees of it
// are each the job of a class of their own.
class GtkWindowPeer : public WindowPeer {
 public:
  GtkWindowPeer(const WindowDescription& description, WindowEvents& events);
  ~GtkWindowPeer() override;

  void SetCaption(const std::string& utf8) override;
  void SetBounds(const TRect& bounds) override;
  void Show() override;
  void Hide() override;
  void Iconify() override;
  void SetShape(const TRegion* region) override;
  void InvalidateRect(const TRect& rect) override;
  void BeginMoveFromCurrentPress() override;

  GtkFixed* Container() const { return fixed_; }

 private:
  static gboolean OnMap(GtkWidget* widget, GdkEvent*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  void SetIcon(const std::string& resourceFolder);

  WindowEvents& events_;
  GtkWindow* window_ = nullptr;
  GtkFixed* fixed_ = nullptr;
  std::unique_ptr<GtkWindowSurface> surface_;
  std::unique_ptr<GtkWindowMover> mover_;
  std::unique_ptr<GtkWindowInput> input_;
  std::unique_ptr<GtkWindowAccessibility> accessibility_;
  // The window's shape, kept to be set again as its input region.
  cairo_region_t* shape_ = nullptr;
  bool frameless_ = false;
  bool mappedOnce_ = false;
  // Where the window is to stand once the compositor has put it on a
  // monitor: the place asked for and the work area it was asked within.
  std::optional<std::pair<TPoint, TRect>> placeOnMap_;
};

// The browser the window gets at once: a blank stand-in in the view's place,
// until the engine, loaded as a module on request, puts its view there.
class GtkDeferredBrowserPeer : public BrowserPeer {
 public:
  GtkDeferredBrowserPeer(GtkWindowPeer& parent, const TRect& bounds, const PageRules& rules, BrowserEvents& events);
  ~GtkDeferredBrowserPeer() override;

  void StartEngine() override;
  void LoadUri(const std::string& uri) override;
  std::optional<HistoryItem> HistoryItemAt(int offset) override {
    return engine_ ? engine_->HistoryItemAt(offset) : std::nullopt;
  }
  void GoToHistoryItem(int offset) override;
  void Reload() override;
  void EndWebProcess() override;
  void SetBounds(const TRect& bounds) override;
  void Focus() override {
    if (engine_) engine_->Focus();
  }
  bool ShowsPageDialog() override { return engine_ && engine_->ShowsPageDialog(); }
  void AskPageToAnswer(std::function<void(const std::string&)> answered) override {
    if (engine_) engine_->AskPageToAnswer(std::move(answered));
  }

 private:
  static void OnSandboxTrialEnded(GPid pid, gint status, gpointer self);
  static gboolean OnSandboxTrialTooSlow(gpointer self);
  void CreateView(SandboxTrial trial);

  GtkWindowPeer& parent_;
  TRect bounds_;
  // Handed on to the engine's view when it is made.
  const PageRules rules_;
  BrowserEvents& events_;
  GtkWidget* placeholder_ = nullptr;
  std::unique_ptr<BrowserPeer> engine_;
  bool starting_ = false;
  GPid trial_ = 0;
  guint trialWatch_ = 0;
  guint trialTimeout_ = 0;
};

// The folder of the running executable, as the backend was told it, and the
// engine module beside it; the folder the supervisor made for this reader,
// and removes once it has ended (null: none).
const std::string& ProgramFolder();
std::string EngineModulePath();
const char* ReaderScratchFolder();
