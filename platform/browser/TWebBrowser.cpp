#include "TWebBrowser.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClassRegistry.h"
#include "Exceptions.h"
#include "LocalFiles.h"
#include "TApplication.h"
#include "Text.h"

namespace {

// A string GLib allocated; freed once, so it cannot be copied.
struct GCharPtr {
  char* p = nullptr;
  GCharPtr() = default;
  explicit GCharPtr(char* owned) : p(owned) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(p); }
};

}  // namespace

std::string AddressProblem(const std::string& uri) {
  GError* error = nullptr;
  if (!g_uri_is_valid(uri.c_str(), G_URI_FLAGS_ENCODED, &error)) {
    std::string message = std::string("malformed address: ") + error->message;
    g_error_free(error);
    return message;
  }
  if (!IsFileAddress(uri)) return {};

  GCharPtr host;
  GCharPtr path{g_filename_from_uri(uri.c_str(), &host.p, &error)};
  if (!path.p) {
    std::string message = std::string("not a local file: ") + error->message;
    g_error_free(error);
    return message;
  }
  if (host.p && g_ascii_strcasecmp(host.p, "localhost") != 0) return "file on another host";
  if (!IsValidUtf8(path.p)) return "file name is not valid UTF-8";

  const int fd = open(path.p, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "file cannot be opened";
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? std::string() : std::string("not a regular file");
}

TWebBrowser::~TWebBrowser() {
  DestroyHandle();
  for (const auto& [folder, fd] : folderDescriptors_) close(fd);
}

std::string TWebBrowser::ReachableAddress(const std::string& uri) {
  GCharPtr path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path.p || IsValidUtf8(path.p)) return uri;
  // The engine takes only UTF-8 names. A file in a folder whose name is not
  // UTF-8 is named through this process's descriptor for that folder, under
  // which the file's relative links resolve as before.
  GCharPtr folder{g_path_get_dirname(path.p)};
  GCharPtr name{g_path_get_basename(path.p)};
  if (!IsValidUtf8(name.p)) return uri;
  auto known = folderDescriptors_.find(folder.p);
  if (known == folderDescriptors_.end()) {
    const int opened = open(folder.p, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return uri;
    known = folderDescriptors_.emplace(folder.p, opened).first;
  }
  const int fd = known->second;
  const std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd) + "/" + name.p;
  GCharPtr address{g_filename_to_uri(through.c_str(), nullptr, nullptr)};
  return address.p ? std::string(address.p) : uri;
}

void TWebBrowser::CreateHandle() {
  WindowPeer* window = TopLevelPeer();
  if (!window) {
    setupError_ = "the browser has no window to live in";
    return;
  }
  try {
    peer_ = CurrentBackend().CreateBrowserPeer(*window, BoundsRect(), *this);
  } catch (const std::exception& error) {
    setupError_ = error.what();
  }
  if (!peer_) {
    if (setupError_.empty()) setupError_ = "the browser engine could not be set up";
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  WhenShown([this, alive] {
    if (alive.lock() && peer_) Guarded([&] { peer_->StartEngine(); });
  });
}

void TWebBrowser::DestroyHandle() {
  steps_.Stop();
  peer_.reset();
  engineUp_ = false;
}

void TWebBrowser::EngineStarted() {
  Guarded([&] {
    engineUp_ = true;
    history_.Settled();
    // The page is the one thing in the window that takes keys: it has the
    // keyboard from the moment it can.
    peer_->Focus();
    if (!pendingUri_.empty()) peer_->LoadUri(pendingUri_);
    pendingUri_.clear();
  });
}

void TWebBrowser::EngineFailed(const std::string& reason) {
  Guarded([&] {
    Application->ShowException(EOleException(E_NOINTERFACE_STATUS, reason));
  });
}

void TWebBrowser::NavigationSettled() {
  Guarded([&] {
    anyPageShown_ = true;
    Application->ContentShown();
    steps_.Stop();
    history_.Settled();
  });
}

void TWebBrowser::WebProcessEnded(bool byRequest) {
  Guarded([&] {
    if (rescuing_ && byRequest) {
      // Ended for not answering: the step it was asked for, which never
      // committed, is taken in a new process.
      rescuing_ = false;
      history_.Retake(*peer_);
      return;
    }
    const bool underWay = history_.Pending() || steps_.Watching();
    steps_.Stop();
    if (byRequest || !engineUp_ || !restarts_.TryRestart()) {
      history_.Settled();
      return;
    }
    // The history lives on in this process. A step under way when the process
    // died is taken again in a new one, rather than given up for the page
    // being left; otherwise reloading brings the page back. Either counts
    // against the restarts, so a page that dies at once is given up on too.
    if (underWay) {
      history_.Retake(*peer_);
      steps_.Watch();
    } else if (!anyPageShown_ && !lastAsked_.empty()) {
      // It died before the first page showed, leaving the engine nothing to
      // reload: that page is asked for again.
      history_.Settled();
      peer_->LoadUri(lastAsked_);
    } else {
      history_.Settled();
      peer_->Reload();
    }
  });
}

bool TWebBrowser::PageMayNavigate(const std::string& uri, const NavigationOrigin& origin) {
  return Guarded(false, [&]() -> bool {
    switch (handOver_.Decide(uri, origin)) {
      case Destination::View:
        return true;
      case Destination::Desktop:
        // The view stays where it is whether or not the desktop has a program
        // for it; with none, nothing is shown either.
        CurrentBackend().OpenWithDesktopHandler(uri);
        return false;
      case Destination::Nowhere:
        return false;
    }
    return false;
  });
}

void TWebBrowser::StepStuck() {
  if (!peer_ || !engineUp_) return;
  rescuing_ = true;
  peer_->EndWebProcess();
}

BrowserPeer& TWebBrowser::Browser() {
  HandleNeeded();
  if (!peer_) throw EOleException(E_NOINTERFACE_STATUS, setupError_);
  return *peer_;
}

void TWebBrowser::Navigate(const WideString& url) {
  std::string uri;
  try {
    uri = WideToUtf8(url);
  } catch (const Exception& error) {
    throw EOleException(E_INVALIDARG_STATUS, error.what());
  }
  BrowserPeer& browser = Browser();
  uri = ReachableAddress(uri);
  if (std::string problem = AddressProblem(uri); !problem.empty()) {
    throw EOleException(E_FAIL_STATUS, problem);
  }
  restarts_.Reset();
  lastAsked_ = uri;
  if (engineUp_) {
    browser.LoadUri(uri);
  } else {
    pendingUri_ = uri;
  }
}

void TWebBrowser::Step(int direction, const char* failure) {
  BrowserPeer& browser = Browser();
  if (!engineUp_ || !history_.CanStep(browser, direction)) throw EOleException(E_FAIL_STATUS, failure);
  restarts_.Reset();
  // Watched from the moment it is asked for: an engine may settle it at once.
  steps_.Watch();
  history_.Step(browser, direction);
  // Steps that cancel out ask the engine for the page it is on, which it
  // need not answer; staying is no reason to end a process.
  if (history_.LastAsked() == 0) steps_.Stop();
}

void TWebBrowser::GoBack() { Step(-1, "no page to go back to"); }
void TWebBrowser::GoForward() { Step(1, "no page to go forward to"); }

void TWebBrowser::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  if (peer_) peer_->SetBounds(BoundsRect());
}

const ComponentClass& TWebBrowser::StaticClass() {
  static const ComponentClass browserClass = [] {
    ComponentClass c("TWebBrowser", &TWinControl::StaticClass(),
                     [](TComponent* owner) -> TComponent* { return new TWebBrowser(owner); });
    c.Property<TWebBrowser>("ControlData", [](TWebBrowser& b, const TPropValue& v) {
      if (v.kind != TPropValue::Kind::Binary) throw EReadError("binary value expected");
      b.controlData_ = v.bytes;
    });
    return c;
  }();
  return browserClass;
}

namespace {
[[maybe_unused]] const bool registered = RegisterClass(TWebBrowser::StaticClass());
}  // namespace
