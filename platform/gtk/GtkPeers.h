// The GTK side of the framework: a toplevel window with a drawing surface
// and a WebKit view as its only native child.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../Backend.h"
#include "../RestartBudget.h"

class GtkWindowPeer : public WindowPeer {
 public:
  explicit GtkWindowPeer(TCustomForm& form);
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
  // Runs the action once the window is on screen and painted (at once if it
  // already is).
  void WhenShown(std::function<void()> action);
  GtkWindow* Window() const { return window_; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean RunWhenShown(gpointer self);

  TCustomForm& form_;
  GtkWindow* window_ = nullptr;
  GtkFixed* fixed_ = nullptr;
  GtkWidget* surface_ = nullptr;
  GdkEvent* currentPress_ = nullptr;
  // A move that the window carries out itself where no window manager does.
  struct OwnMove {
    guint button = 0;
    int pointerX = 0, pointerY = 0;
    int windowX = 0, windowY = 0;
  };
  std::optional<OwnMove> ownMove_;
  bool FollowOwnMove(const GdkEvent* event);
  TRect bounds_;
  bool shown_ = false;
  guint shownSource_ = 0;
  std::vector<std::function<void()>> whenShown_;
};

// The browser the window gets at once. The web engine is large: loading it
// and starting its processes would keep the window from the screen for a
// good part of a second. So the engine is loaded once the window is shown,
// and what is asked of the browser meanwhile is kept and then carried out.
class GtkDeferredBrowserPeer : public BrowserPeer {
 public:
  GtkDeferredBrowserPeer(GtkWindowPeer& parent, const TRect& bounds);
  ~GtkDeferredBrowserPeer() override;

  void LoadUri(const std::string& uri) override;
  bool CanGoBack() override { return engine_ && engine_->CanGoBack(); }
  bool CanGoForward() override { return engine_ && engine_->CanGoForward(); }
  void GoBack() override;
  void GoForward() override;
  void SetBounds(const TRect& bounds) override;

 private:
  void StartEngine();

  GtkWindowPeer& parent_;
  TRect bounds_;
  GtkWidget* placeholder_ = nullptr;
  std::unique_ptr<BrowserPeer> engine_;
  std::string pendingUri_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The folder of the running executable, and the engine module beside it.
std::string ProgramFolder();
std::string EngineModulePath();
