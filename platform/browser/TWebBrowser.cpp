/*
 * Puts the engine's view into the form's window and turns the program's calls into navigations.
 * The view is made with the window handle, but its engine starts only once the control is shown;
 * an address asked for before then waits in pendingUri_. From there on the engine's reports come
 * back here and are passed to recovery_, which carries out the steps back and forward.
 */
#include "TWebBrowser.h"

#include "ClassRegistry.h"
#include "Exceptions.h"
#include "TApplication.h"
#include "Text.h"

TWebBrowser::~TWebBrowser() { DestroyHandle(); }

void TWebBrowser::CreateHandle() {
  WindowPeer* window = TopLevelPeer();
  if (!window) {
    setupError_ = "the browser has no window to live in";
    return;
  }
  try {
    peer_ = CurrentBackend().CreateBrowserPeer(*window, BoundsRect(), ReaderPageRules(), *this);
  } catch (const std::exception& error) {
    setupError_ = error.what();
  }
  if (!peer_) {
    if (setupError_.empty()) setupError_ = "the browser engine could not be set up";
    return;
  }
  // The callback may run after this object or its peer has gone, so the weak pointer is tried
  // before any member is read.
  std::weak_ptr<bool> alive = alive_;
  WhenShown([this, alive] {
    if (alive.lock() && peer_) Guarded([&] { peer_->StartEngine(); });
  });
}

// recovery_ holds a plain pointer to the view and may have a timer running, so it is stopped
// before the peer goes.
void TWebBrowser::DestroyHandle() {
  recovery_.Stop();
  peer_.reset();
  engineUp_ = false;
}

void TWebBrowser::EngineStarted() {
  Guarded([&] {
    engineUp_ = true;
    recovery_.Start(*peer_);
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

void TWebBrowser::NavigationSettled(bool committed) {
  Guarded([&] {
    Application->ContentShown();
    recovery_.LoadSettled(committed);
  });
}

// True only for what the view itself shows. A clicked mailto link goes to the desktop once; a
// second one from the same click gets Nowhere.
bool TWebBrowser::PageMayNavigate(const std::string& uri, const NavigationOrigin& origin) {
  return Guarded(false, [&]() -> bool {
    switch (handOver_.Decide(uri, origin)) {
      case Destination::View:
        return true;
      case Destination::Desktop:
        // The view stays where it is whether or not the desktop has a program
        // for it; with none, nothing is shown either.
        CurrentBackend().OpenWithDesktopHandler(AddressForTheDesktop(uri));
        return false;
      case Destination::Nowhere:
        return false;
    }
    return false;
  });
}

// CreateHandle only records why it failed; the reason is thrown here, when a caller needs the
// view.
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
  uri = folders_.ReachableAddress(uri);
  if (std::string problem = AddressProblem(uri); !problem.empty()) {
    throw EOleException(E_FAIL_STATUS, problem);
  }
  // Told only once the address has passed the checks: a refused one leaves the restart count and
  // the address to reload untouched.
  recovery_.Asked(uri);
  if (engineUp_) {
    browser.LoadUri(uri);
  } else {
    // One address is kept: a later call before the engine is up replaces it.
    pendingUri_ = uri;
  }
}

void TWebBrowser::Step(int direction, const char* failure) {
  // Called for its exception, so that a failed setup is reported with its own reason and not as a
  // missing page.
  Browser();
  if (!engineUp_ || !recovery_.Step(direction)) throw EOleException(E_FAIL_STATUS, failure);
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
// Registers the class during static initialisation; StaticClass builds it on first use, so the
// order among source files does not matter.
[[maybe_unused]] const bool registered = RegisterClass(TWebBrowser::StaticClass());
}  // namespace
