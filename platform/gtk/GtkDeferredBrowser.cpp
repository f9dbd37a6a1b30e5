/*
 * Holds a browser view's place until the web engine is loaded and a trial of the sandbox has
 * ended. The constructor only puts up a white area; StartEngine spawns the trial and loads the
 * module, a child watch reports the trial's end, and CreateView then makes the real view and tells
 * events_ how it went. From then on calls are passed to engine_. The main loop's callbacks hold a
 * bare pointer to the peer, so the destructor has to take them back.
 */
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "GtkEngineEntry.h"
#include "GtkPeers.h"
#include "Sandbox.h"

namespace {

GtkWidget* WhitePlaceholder(const TRect& bounds) {
  // Until the engine paints, the view's place shows the blank page it will
  // begin with rather than the window's lattice.
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, bounds.Width(), bounds.Height());
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 1, 1, 1);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  return area;
}

// The trial runs while the engine is loaded. When it cannot be started, pid
// is 0 and whyNot says why.
struct TrialStart {
  GPid pid = 0;
  SandboxTrial whyNot = SandboxTrial::NotStarted;
};

TrialStart StartSandboxTrial() {
  if (!g_file_test(kBubblewrap, G_FILE_TEST_IS_EXECUTABLE)) return {0, SandboxTrial::NotInstalled};
  const std::vector<std::string> command = SandboxTrialCommand();
  std::vector<char*> argv;
  // The pointers lead into command's strings, which must stay unchanged until the spawn is done.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  GPid trial = 0;
  // The child is left unreaped because the child watch, or the destructor's waitpid, collects it.
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &trial, nullptr)) {
    return {0, SandboxTrial::NotStarted};
  }
  return {trial, SandboxTrial::NotStarted};
}

EngineEntry LoadEngine(std::string& error) {
  static EngineEntry entry = nullptr;
  static std::string loadError;
  static bool tried = false;
  // Tried once per process, and the outcome is kept: StartEngine can ignore the error because
  // CreateView's later call gets the same text. The module is never closed, as entry points into
  // it.
  if (!tried) {
    tried = true;
    void* module = dlopen(EngineModulePath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module) entry = reinterpret_cast<EngineEntry>(dlsym(module, kEngineEntry));
    if (!entry) {
      const char* why = dlerror();
      loadError = why ? why : "the web engine module has no entry";
    }
  }
  error = loadError;
  return entry;
}

}  // namespace

GtkDeferredBrowserPeer::GtkDeferredBrowserPeer(GtkWindowPeer& parent, const TRect& bounds, const PageRules& rules,
                                               BrowserEvents& events)
    : parent_(parent), bounds_(bounds), rules_(rules), events_(events) {
  // Only the file's presence is checked here, so a missing module raises at once; one that fails
  // to load is reported later through EngineFailed.
  if (!g_file_test(EngineModulePath().c_str(), G_FILE_TEST_IS_REGULAR)) {
    throw EOleException(E_NOINTERFACE_STATUS, "the web engine module is missing: " + EngineModulePath());
  }
  placeholder_ = WhitePlaceholder(bounds);
  gtk_fixed_put(parent_.Container(), placeholder_, bounds.Left, bounds.Top);
}

GtkDeferredBrowserPeer::~GtkDeferredBrowserPeer() {
  // Both sources carry this peer as their data, so they go first. With the watch gone, nothing
  // else reaps the trial, hence the waitpid after the kill.
  if (trialTimeout_) g_source_remove(trialTimeout_);
  if (trialWatch_) g_source_remove(trialWatch_);
  if (trial_ > 0) {
    kill(trial_, SIGKILL);
    waitpid(trial_, nullptr, 0);
    g_spawn_close_pid(trial_);
  }
  engine_.reset();
  if (placeholder_ && gtk_widget_get_parent(placeholder_)) {
    gtk_container_remove(GTK_CONTAINER(parent_.Container()), placeholder_);
  }
}

void GtkDeferredBrowserPeer::StartEngine() {
  // Does nothing while a start is under way or once the view exists. After a failure it may be
  // called again and runs a new trial, but a module that failed to load stays failed.
  if (starting_ || engine_) return;
  starting_ = true;
  const TrialStart start = StartSandboxTrial();
  trial_ = start.pid;
  // Without a trial there is nothing to wait for: the view is made, and events_ told, before
  // StartEngine returns.
  if (trial_ <= 0) {
    CreateView(start.whyNot);
    return;
  }
  // The engine module is loaded while the trial runs; the view is made once
  // it has ended, without the main loop waiting for it.
  std::string ignored;
  LoadEngine(ignored);
  trialWatch_ = g_child_watch_add(trial_, OnSandboxTrialEnded, this);
  trialTimeout_ = g_timeout_add_seconds(static_cast<guint>(kSandboxTrialTime.count()), OnSandboxTrialTooSlow, this);
}

void GtkDeferredBrowserPeer::OnSandboxTrialEnded(GPid pid, gint status, gpointer self) {
  auto* peer = static_cast<GtkDeferredBrowserPeer*>(self);
  g_spawn_close_pid(pid);
  peer->trial_ = 0;
  peer->trialWatch_ = 0;
  // OnSandboxTrialTooSlow zeroes the id before it kills the trial, so 0 here means that the time
  // ran out. This must be read before the id is cleared below.
  const bool tooSlow = peer->trialTimeout_ == 0;
  if (peer->trialTimeout_) g_source_remove(peer->trialTimeout_);
  peer->trialTimeout_ = 0;
  const bool passed = g_spawn_check_wait_status(status, nullptr);
  // A clean exit counts as passed even if the time ran out just before it.
  peer->CreateView(passed ? SandboxTrial::Passed : tooSlow ? SandboxTrial::TooSlow : SandboxTrial::Failed);
}

gboolean GtkDeferredBrowserPeer::OnSandboxTrialTooSlow(gpointer self) {
  // Ending it brings its watch, which counts it as failed.
  auto* peer = static_cast<GtkDeferredBrowserPeer*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id must not be removed again later. trial_
  // stays set until the watch has reaped the process.
  peer->trialTimeout_ = 0;
  if (peer->trial_ > 0) kill(peer->trial_, SIGKILL);
  return G_SOURCE_REMOVE;
}

void GtkDeferredBrowserPeer::CreateView(SandboxTrial trial) {
  std::string error;
  const std::string& folder = ProgramFolder();
  EngineEntry create = LoadEngine(error);
  const SandboxDecision decision = DecideSandbox(trial, folder);
  if (!decision.Sandbox) {
    std::fprintf(stderr, "%s: web pages run without a sandbox: %s\n", g_get_prgname(), decision.Why.c_str());
  }
  const bool sandbox = decision.Sandbox;
  if (create) {
    char* reason = nullptr;
    engine_.reset(create(parent_.Container(), bounds_.Left, bounds_.Top, bounds_.Width(), bounds_.Height(), sandbox,
                         folder.c_str(), ReaderScratchFolder, &rules_, &events_, &reason));
    // The module's reason is released with g_free, so it must come from GLib's allocator; null is
    // allowed.
    if (!engine_) error = reason ? reason : "the browser view could not be created";
    g_free(reason);
  }
  // Cleared before either event goes out, so that a handler finds the start finished.
  starting_ = false;
  if (!engine_) {
    events_.EngineFailed(error);
    return;
  }
  gtk_widget_show_all(GTK_WIDGET(parent_.Container()));
  // The placeholder goes once the view has something of its own to show.
  gtk_widget_hide(placeholder_);
  events_.EngineStarted();
}

void GtkDeferredBrowserPeer::LoadUri(const std::string& uri) {
  // Before the view exists the request is dropped, not queued, so it has to be made again after
  // EngineStarted.
  if (engine_) engine_->LoadUri(uri);
}

void GtkDeferredBrowserPeer::GoToHistoryItem(int offset) {
  if (engine_) engine_->GoToHistoryItem(offset);
}

void GtkDeferredBrowserPeer::Reload() {
  if (engine_) engine_->Reload();
}

void GtkDeferredBrowserPeer::EndWebProcess() {
  if (engine_) engine_->EndWebProcess();
}

void GtkDeferredBrowserPeer::SetBounds(const TRect& bounds) {
  // Kept for CreateView, which uses the bounds that hold when the trial ends.
  bounds_ = bounds;
  if (engine_) engine_->SetBounds(bounds);
  // The placeholder is only hidden once the view is up, not destroyed, so it can be resized and
  // moved in either state.
  gtk_widget_set_size_request(placeholder_, bounds.Width(), bounds.Height());
  gtk_fixed_move(parent_.Container(), placeholder_, bounds.Left, bounds.Top);
}
