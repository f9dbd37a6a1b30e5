/*
 * Hosts a web view inside a form and checks addresses before the engine loads them. Failure to set
 * up the engine does not throw at creation: CreateHandle records the reason in setupError_, and
 * Browser() raises it once an operation needs the view. Navigation converts the address to UTF-8,
 * rewrites it if its folder name requires that, checks it, and then loads it.
 */
#include "TWebBrowser.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FormReader.h"
#include "TCustomForm.h"
#include "Text.h"

namespace {

// Frees a GLib string at the end of its scope; g_free accepts null, so early returns need no
// cleanup. Two copies would free the same string twice, so it must not be copied.
struct GCharPtr {
  char* p = nullptr;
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
  GCharPtr scheme{g_uri_parse_scheme(uri.c_str())};
  // Other schemes pass with the syntax check alone; the tests below concern files.
  if (!scheme.p || g_ascii_strcasecmp(scheme.p, "file") != 0) return {};

  GCharPtr host;
  GCharPtr path{g_filename_from_uri(uri.c_str(), &host.p, &error)};
  if (!path.p) {
    std::string message = std::string("not a local file: ") + error->message;
    g_error_free(error);
    return message;
  }
  if (host.p && g_ascii_strcasecmp(host.p, "localhost") != 0) return "file on another host";
  if (!IsValidUtf8(path.p)) return "file name is not valid UTF-8";

  // Without O_NONBLOCK, opening a FIFO would wait for a writer. O_NOCTTY keeps a terminal device
  // from becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of programs
  // started meanwhile.
  const int fd = open(path.p, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "file cannot be opened";
  struct stat info {};
  // Asks about the descriptor, so the answer concerns the very object that was opened. A directory
  // also opens read-only and is turned down here.
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? std::string() : std::string("not a regular file");
}

TWebBrowser::~TWebBrowser() {
  // The view goes before the descriptors, because pages it has loaded may be addressed through
  // them.
  DestroyHandle();
  for (int fd : folderDescriptors_) close(fd);
}

std::string TWebBrowser::ReachableAddress(const std::string& uri) {
  GCharPtr path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path.p || IsValidUtf8(path.p)) return uri;
  // The engine takes only UTF-8 names. A file in a folder whose name is not
  // UTF-8 is named through this process's descriptor for that folder, under
  // which the file's relative links resolve as before.
  GCharPtr folder{g_path_get_dirname(path.p)};
  GCharPtr name{g_path_get_basename(path.p)};
  // The descriptor replaces the folder part alone, so the file's own name still has to be UTF-8.
  if (!IsValidUtf8(name.p)) return uri;
  // O_PATH yields a handle for resolving names without needing read permission on the folder.
  const int fd = open(folder.p, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return uri;
  folderDescriptors_.push_back(fd);
  // Process 1234 with descriptor 9 gives /proc/1234/fd/9/page.html. The number is used because
  // /proc/self would mean whichever process resolves the path.
  const std::string through = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd) + "/" + name.p;
  GCharPtr address{g_filename_to_uri(through.c_str(), nullptr, nullptr)};
  return address.p ? std::string(address.p) : uri;
}

void TWebBrowser::CreateHandle() {
  auto* form = dynamic_cast<TCustomForm*>(Parent());
  if (!form || !form->Peer()) {
    setupError_ = "the browser has no window to live in";
    return;
  }
  try {
    peer_ = CurrentBackend().CreateBrowserPeer(*form->Peer(), BoundsRect());
  } catch (const std::exception& error) {
    setupError_ = error.what();
  }
  // Covers a backend that returns no peer without throwing, so Browser() has a reason to report.
  if (!peer_ && setupError_.empty()) setupError_ = "the browser engine could not be set up";
}

void TWebBrowser::DestroyHandle() { peer_.reset(); }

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
  // Has to precede the check, since AddressProblem refuses a path that is not UTF-8.
  uri = ReachableAddress(uri);
  if (std::string problem = AddressProblem(uri); !problem.empty()) {
    throw EOleException(E_FAIL_STATUS, problem);
  }
  browser.LoadUri(uri);
}

void TWebBrowser::GoBack() {
  BrowserPeer& browser = Browser();
  if (!browser.CanGoBack()) throw EOleException(E_FAIL_STATUS, "no page to go back to");
  browser.GoBack();
}

void TWebBrowser::GoForward() {
  BrowserPeer& browser = Browser();
  if (!browser.CanGoForward()) throw EOleException(E_FAIL_STATUS, "no page to go forward to");
  browser.GoForward();
}

void TWebBrowser::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  // Before the peer exists the bounds are just stored; CreateHandle passes them on.
  if (peer_) peer_->SetBounds(BoundsRect());
}

bool TWebBrowser::SetProperty(const std::string& name, const TPropValue& value, TReader& reader) {
  if (name == "ControlData") {
    if (value.kind != TPropValue::Kind::Binary) throw EReadError("ControlData: binary value expected");
    controlData_ = value.bytes;
    return true;
  }
  return TWinControl::SetProperty(name, value, reader);
}
