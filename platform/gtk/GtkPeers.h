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
#include "Commands.h"
#include "OwnWindowMove.h"
#include "Sandbox.h"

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
  void ReleasePointerGrab() override;

  GtkFixed* Container() const { return fixed_; }

  // For the window's accessible objects: its children are the native ones
  // that are shown, the surface aside, then the controls on the surface.
  std::optional<AccessibleElement> AccessibleElementAt(std::size_t index);
  int AccessibleChildCount();
  int AccessibleIndexOfElement(std::size_t index) const;
  AtkObject* RefAccessibleChild(int i);
  bool Mapped() const;
  TPoint ClientOriginOnScreen() const;
  void AccessibleActionLater(std::size_t index, const std::string& action);

 private:
  // The window itself (GtkWindowPeer.cpp): its drawing, mapping and
  // closing.
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnMap(GtkWidget* widget, GdkEvent*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean ReportShown(gpointer self);
  void SetIcon(const std::string& resourceFolder);

  // Pointer and keys on the window, translated for the framework
  // (GtkWindowInput.cpp).
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnAnyPress(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self);

  // Moves of the window by a drag on its surface (GtkWindowMoves.cpp).
  // Carries the window along a move of its own; true when the event was
  // part of one.
  bool FollowOwnMove(const GdkEvent* event);
  // Asks the window system for the move once a drag begun on the surface
  // has gone past the threshold, and forgets it once its button is up.
  void FollowPendingMove(const GdkEvent* event);

  // What assistive technology sees (GtkWindowAccessible.cpp).
  std::vector<GtkWidget*> AccessibleNativeChildren() const;

  WindowEvents& events_;
  GtkWindow* window_ = nullptr;
  GtkFixed* fixed_ = nullptr;
  GtkWidget* surface_ = nullptr;
  GdkEvent* currentPress_ = nullptr;
  // The window's shape, kept to be set again as its input region.
  cairo_region_t* shape_ = nullptr;
  bool frameless_ = false;
  bool mappedOnce_ = false;
  // Where the window is to stand once the compositor has put it on a
  // monitor: the place asked for and the work area it was asked within.
  std::optional<std::pair<TPoint, TRect>> placeOnMap_;
  std::optional<OwnWindowMove> ownMove_;
  std::optional<PendingSystemMove> pendingMove_;
  bool shownReported_ = false;
  guint shownSource_ = 0;
  GtkGesture* sideButtons_ = nullptr;
  std::vector<AtkObject*> elements_;
  std::vector<std::pair<std::size_t, std::string>> pendingActions_;
  guint actionSource_ = 0;
};

// The browser the window gets at once: a blank stand-in in the view's place,
// until the engine, loaded as a module on request, puts its view there.
class GtkDeferredBrowserPeer : public BrowserPeer {
 public:
  GtkDeferredBrowserPeer(GtkWindowPeer& parent, const TRect& bounds, BrowserEvents& events);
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
  BrowserEvents& events_;
  GtkWidget* placeholder_ = nullptr;
  std::unique_ptr<BrowserPeer> engine_;
  bool starting_ = false;
  GPid trial_ = 0;
  guint trialWatch_ = 0;
  guint trialTimeout_ = 0;
};

// The folder of the running executable, as the backend was told it, and the
// engine module beside it.
const std::string& ProgramFolder();
std::string EngineModulePath();
