// The GTK side of the framework: a toplevel window with a drawing surface
// and a WebKit view as its only native child.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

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
  GtkWindow* Window() const { return window_; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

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
};

class GtkBrowserPeer : public BrowserPeer {
 public:
  GtkBrowserPeer(GtkWindowPeer& parent, const TRect& bounds);
  ~GtkBrowserPeer() override;

  void LoadUri(const std::string& uri) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  void GoBack() override;
  void GoForward() override;
  void SetBounds(const TRect& bounds) override;

 private:
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  // Steps through the history that are asked for but not yet committed, so
  // that two quick clicks on Back go back two pages.
  bool Step(int direction, bool go);

  GtkFixed* container_;
  WebKitWebView* view_ = nullptr;
  int pendingOffset_ = 0;
  RestartBudget restarts_{3, std::chrono::seconds(30)};
};

// The one engine context of the process: ephemeral, so nothing is written.
WebKitWebContext* SharedWebContext();
// Whether web processes run in the engine's bubblewrap sandbox; settled when
// the engine context is made.
bool WebProcessesSandboxed();
