#include <dlfcn.h>
#include <sys/wait.h>

#include "../Exceptions.h"
#include "../TApplication.h"
#include "GtkPeers.h"
#include "GtkEngineEntry.h"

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

// The sandbox needs bubblewrap and the namespaces it builds; some containers
// allow neither. A trial run tells; it runs while the engine is loaded.
GPid StartSandboxTrial() {
  const char* argv[] = {"/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc",
                        "--unshare-uts", "--unshare-user-try", "--die-with-parent", "/bin/true", nullptr};
  GPid trial = 0;
  if (!g_file_test(argv[0], G_FILE_TEST_IS_EXECUTABLE)) return 0;
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &trial, nullptr)) {
    return 0;
  }
  return trial;
}

bool SandboxTrialPassed(GPid trial) {
  if (trial <= 0) return false;
  int status = 0;
  const bool passed = waitpid(trial, &status, 0) == trial && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  g_spawn_close_pid(trial);
  return passed;
}

EngineEntry LoadEngine(std::string& error) {
  static EngineEntry entry = nullptr;
  static std::string loadError;
  static bool tried = false;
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

std::string ProgramFolder() {
  static const std::string folder = [] {
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    char* dir = exe ? g_path_get_dirname(exe) : g_strdup(".");
    std::string out = dir;
    g_free(dir);
    g_free(exe);
    return out;
  }();
  return folder;
}

std::string EngineModulePath() { return ProgramFolder() + "/marvo-engine.so"; }

GtkDeferredBrowserPeer::GtkDeferredBrowserPeer(GtkWindowPeer& parent, const TRect& bounds)
    : parent_(parent), bounds_(bounds) {
  if (!g_file_test(EngineModulePath().c_str(), G_FILE_TEST_IS_REGULAR)) {
    throw EOleException(E_NOINTERFACE_STATUS, "the web engine module is missing: " + EngineModulePath());
  }
  placeholder_ = WhitePlaceholder(bounds);
  gtk_fixed_put(parent_.Container(), placeholder_, bounds.Left, bounds.Top);
  std::weak_ptr<bool> alive = alive_;
  parent_.WhenShown([this, alive] {
    if (alive.lock()) StartEngine();
  });
}

GtkDeferredBrowserPeer::~GtkDeferredBrowserPeer() {
  engine_.reset();
  if (placeholder_ && gtk_widget_get_parent(placeholder_)) {
    gtk_container_remove(GTK_CONTAINER(parent_.Container()), placeholder_);
  }
}

void GtkDeferredBrowserPeer::StartEngine() {
  std::string error;
  const std::string folder = ProgramFolder();
  const GPid trial = StartSandboxTrial();
  EngineEntry create = LoadEngine(error);
  // A folder whose name is not UTF-8 is reached through this process's
  // descriptors, which the sandbox hides; there it stays off.
  const bool sandbox = SandboxTrialPassed(trial) && g_utf8_validate(folder.c_str(), -1, nullptr);
  if (create) {
    char* reason = nullptr;
    engine_.reset(create(parent_.Container(), bounds_.Left, bounds_.Top, bounds_.Width(), bounds_.Height(),
                         sandbox, folder.c_str(), &reason));
    if (!engine_) error = reason ? reason : "the browser view could not be created";
    g_free(reason);
  }
  if (!engine_) {
    Application->ShowException(EOleException(E_NOINTERFACE_STATUS, error));
    return;
  }
  gtk_widget_show_all(GTK_WIDGET(parent_.Container()));
  if (!pendingUri_.empty()) engine_->LoadUri(pendingUri_);
  pendingUri_.clear();
  // The placeholder goes once the view has something of its own to show.
  gtk_widget_hide(placeholder_);
}

void GtkDeferredBrowserPeer::LoadUri(const std::string& uri) {
  if (engine_) {
    engine_->LoadUri(uri);
  } else {
    pendingUri_ = uri;
  }
}

void GtkDeferredBrowserPeer::GoBack() {
  if (engine_) engine_->GoBack();
}

void GtkDeferredBrowserPeer::GoForward() {
  if (engine_) engine_->GoForward();
}

void GtkDeferredBrowserPeer::SetBounds(const TRect& bounds) {
  bounds_ = bounds;
  if (engine_) engine_->SetBounds(bounds);
  gtk_widget_set_size_request(placeholder_, bounds.Width(), bounds.Height());
  gtk_fixed_move(parent_.Container(), placeholder_, bounds.Left, bounds.Top);
}
