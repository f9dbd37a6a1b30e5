// The seam between the framework and the native toolkit. The framework keeps
// all decisions (hit testing, states, close path, centring); a backend only
// carries them out and reports native events back to the form. Unit tests
// install a recording stand-in instead of the toolkit's backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Types.h"

class TCustomForm;
class TRegion;

class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void SetCaption(const std::string& utf8) = 0;
  // Outer bounds on the screen; the window has no frame of its own.
  virtual void SetBounds(const TRect& bounds) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Iconify() = 0;
  // Restricts drawing and input to the region; null restores the rectangle.
  virtual void SetShape(const TRegion* region) = 0;
  virtual void InvalidateRect(const TRect& rect) = 0;
  // Starts the window system's interactive move from the press being handled.
  virtual void BeginMoveFromCurrentPress() = 0;
  virtual void ReleasePointerGrab() = 0;
};

class BrowserPeer {
 public:
  virtual ~BrowserPeer() = default;
  virtual void LoadUri(const std::string& uri) = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void SetBounds(const TRect& bounds) = 0;
};

enum class MessageIcon { Plain, Error };

class Backend {
 public:
  virtual ~Backend() = default;
  // False when there is no display to open windows on. The program's name
  // names its windows' class, by which task bars group them.
  virtual bool Initialize(const std::string& programName) = 0;
  virtual void SetApplicationName(const std::string& utf8) = 0;
  virtual std::unique_ptr<WindowPeer> CreateWindowPeer(TCustomForm& form) = 0;
  // Raises when the browser engine cannot be set up.
  virtual std::unique_ptr<BrowserPeer> CreateBrowserPeer(WindowPeer& parent, const TRect& bounds) = 0;
  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
  // Modal, centred on the screen, one "OK" button; returns when dismissed.
  virtual void ShowMessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                              MessageIcon icon) = 0;
  // The primary display's full area.
  virtual TRect PrimaryMonitorArea() = 0;
};

// The toolkit's backend, provided by the toolkit layer.
Backend& NativeBackend();

// The backend in use: the native one unless a test has installed another.
Backend& CurrentBackend();
void InstallBackend(Backend* backend);
