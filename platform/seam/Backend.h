// The seam between the framework and the native toolkit. The framework keeps
// all decisions (hit testing, states, close path, centring, history steps,
// what waits for the engine); a backend only carries them out and reports
// native events back through the events interface it is given. Nothing below
// this header knows a framework class. The program's entry installs the
// toolkit's backend; unit tests install a recording stand-in instead.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TextAndPictures.h"
#include "Types.h"

class TRegion;

// What a top-level window is, as the framework describes it.
struct WindowDescription {
  std::string CaptionUtf8;
  // Outer bounds on the screen.
  TRect Bounds;
  // No frame and no title bar: the outer size is the client size.
  bool Frameless = false;
  // The compiled-in folder whose images are the window's icon in its sizes;
  // empty for none.
  std::string IconResource;
};

// What assistive technology is told about one of a window's controls that
// has no native window of its own.
enum class AccessibleRole { PushButton };
struct AccessibleElement {
  AccessibleRole Role = AccessibleRole::PushButton;
  std::string NameUtf8;
  // In the window's client coordinates.
  TRect Bounds;
  bool Sensitive = true;
  bool Visible = true;
  std::vector<std::string> Actions;
};

// What happens to a window, as the toolkit reports it. Coordinates are the
// window's client coordinates.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Paints the area and returns the whole surface, valid until the next call.
  // The window's device scale (whole device pixels to a window pixel) is
  // the surface's: it is that many times the window's size.
  virtual PixelView NativePaint(const TRect& clip, int scale) = 0;
  virtual void NativeMouseDown(TMouseButton button, TShiftState shift, int x, int y) = 0;
  virtual void NativeMouseMove(TShiftState shift, int x, int y) = 0;
  virtual void NativeMouseUp(TMouseButton button, TShiftState shift, int x, int y) = 0;
  virtual void NativeMouseLeave() = 0;
  // The user or the window manager asks the window to close.
  virtual void NativeCloseRequest() = 0;
  // The window's first frame is on the screen.
  virtual void NativeShown() = 0;
  // A key went down (a virtual key code) or a pointer button other than the
  // three ordinary ones (by number), anywhere in the window, before whatever
  // has the focus or lies under the pointer sees it; true when the window
  // took it, and nothing else is to see it.
  virtual bool NativeKeyDown(unsigned short key, TShiftState shift) = 0;
  virtual bool NativeExtraButtonDown(int number) = 0;
  // The controls drawn on the window's own surface, for assistive
  // technology, and one of their actions, asked for by it.
  virtual std::vector<AccessibleElement> NativeAccessibleElements() = 0;
  virtual void NativeAccessibleAction(std::size_t element, const std::string& action) = 0;
};

class WindowPeer {
 public:
  WindowPeer() = default;
  WindowPeer(const WindowPeer&) = delete;
  WindowPeer& operator=(const WindowPeer&) = delete;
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
};

// The kinds of item the engine's context menu can hold.
enum class MenuItemKind {
  Back,
  Forward,
  Stop,
  Reload,
  Copy,
  CopyLinkAddress,
  CopyImage,
  CopyImageAddress,
  CopyMediaAddress,
  // Editing in a text field: cut, paste, delete, select all, input methods,
  // spelling.
  Editing,
  // Playing, pausing, muting and the controls of audio and video.
  MediaControl,
  // Following a link in the view itself.
  OpenLink,
  Separator,
  // Anything else: opening in a new window, downloading, saving, inspecting,
  // and whatever the engine adds that the reader does not know. The last.
  Other,
};

// What a page can ask for beyond showing itself.
enum class PageRequest {
  Print,
  ChooseFile,
  Fullscreen,
  AskToStay,  // a page being left asks whether the user would rather stay; the last
};

// What a page may make the reader do beyond navigating, as the framework
// decides it once: handed to the browser view as a value when it is made,
// and read there from the view's own copy.
struct PageRules {
  // The requests the reader grants.
  std::vector<PageRequest> Granted;
  // The kinds of item the engine's context menu keeps.
  std::vector<MenuItemKind> Offered;

  bool Grants(PageRequest request) const {
    return std::find(Granted.begin(), Granted.end(), request) != Granted.end();
  }
  bool Offers(MenuItemKind kind) const { return std::find(Offered.begin(), Offered.end(), kind) != Offered.end(); }
};

// Where a navigation comes from, as the engine reports it. (The engine does
// not say which frame a navigation is in; a frame's own loading, its
// scripts, timers and refreshes are never the user's.)
struct NavigationOrigin {
  // The engine counts it as the user's: it comes from a click or a key of
  // theirs, not from a timer, a load, a frame or a script's own doing.
  bool UserGesture = false;
  // A server's or a page's redirect of another navigation.
  bool Redirect = false;
  // The user's press or key in the view that it came after, numbered from
  // 1 in the order they came; 0 when there has been none.
  unsigned Gesture = 0;
};

// An item of a browser view's history, as the toolkit saw it added.
struct HistoryItem {
  // Tells the item from every other item the view has had.
  unsigned long Id = 0;
  std::string Uri;
  // The program asked for it (or it came before anything was watched).
  bool ByProgram = false;
  // How long before it was added the user last pressed a button or a key
  // in the view (a modifier alone aside); nothing where they did not since
  // the item added before it.
  std::optional<std::chrono::milliseconds> SinceInput;
};

// What happens to a browser view, as the engine reports it.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // The engine is up: from now on the view carries out what is asked of it.
  virtual void EngineStarted() = 0;
  // The engine could not be set up, and why.
  virtual void EngineFailed(const std::string& reason) = 0;
  // The web process has taken up a navigation: it answers.
  virtual void NavigationStarted() = 0;
  // A navigation committed (the page it leads to is the view's now), or it
  // failed or finished.
  virtual void NavigationSettled(bool committed) = 0;
  // The history's current item moved: at once when a step through it is
  // asked for (before the page it leads to has committed), or as the page
  // steps within itself.
  virtual void HistoryMoved() = 0;
  // Items the history no longer holds, dropped from its start (oldest
  // first) to make room for those added.
  virtual void HistoryDropped(const std::vector<HistoryItem>& items) = 0;
  // The web process that showed the page has ended; byRequest when the
  // program itself ended it.
  virtual void WebProcessEnded(bool byRequest) = 0;
  // A page navigates to the address; false when the view is to stay where
  // it is (the address was handed to another program, or to none).
  virtual bool PageMayNavigate(const std::string& uri, const NavigationOrigin& origin) = 0;
};

class BrowserPeer {
 public:
  BrowserPeer() = default;
  BrowserPeer(const BrowserPeer&) = delete;
  BrowserPeer& operator=(const BrowserPeer&) = delete;
  virtual ~BrowserPeer() = default;

  // Starts the engine, which is large; the outcome comes as EngineStarted or
  // EngineFailed, now or later. Until then the view's place shows a blank
  // page, and nothing else is asked of the view.
  virtual void StartEngine() = 0;
  virtual void LoadUri(const std::string& uri) = 0;
  // The history's item that many steps from the current one (negative:
  // back), nothing where there is none; and going there.
  virtual std::optional<HistoryItem> HistoryItemAt(int offset) = 0;
  virtual void GoToHistoryItem(int offset) = 0;
  // Loads the current page again, in a new web process if the last one died.
  virtual void Reload() = 0;
  // Ends the web process that shows the page, whatever it is doing; it
  // reports WebProcessEnded(true). The history stays, and the next request
  // starts a new process.
  virtual void EndWebProcess() = 0;
  virtual void SetBounds(const TRect& bounds) = 0;
  // Gives the page the keyboard focus.
  virtual void Focus() = 0;
  // Whether one of the page's own dialogs (alert, confirm, prompt) is up in
  // the view, holding the page's script until it is answered.
  virtual bool ShowsPageDialog() = 0;
  // Asks the page's process where its page is (the address it has now,
  // after its own steps within itself); answered comes with it once the
  // process has run that script, which one whose page's script never ends
  // does not do, and with nothing where the script failed. It does not come
  // once the view has gone.
  virtual void AskPageToAnswer(std::function<void(const std::string& location)> answered) = 0;
};

enum class MessageIcon { Plain, Error };

// A pending one-shot timer; dropping it cancels it.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  virtual ~Timer() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // False when there is no display to open windows on. The executable's
  // name names its windows' class, by which task bars group them; its folder
  // holds the parts loaded later.
  virtual bool Initialize(const std::string& executablePath) = 0;
  virtual void SetApplicationName(const std::string& utf8) = 0;
  // Text on pixel surfaces. The size of the text's box, and the font's text
  // height: its ascent and descent from its design, unhinted, rounded to
  // whole pixels (what the window system calls a font's height).
  virtual TTextSize MeasureText(const TextFont& font, const std::string& utf8) = 0;
  virtual int FontTextHeight(const TextFont& font) = 0;
  // Draws text with its box's top-left at (x, y) of the target, touching
  // only pixels inside clip. At a scale, the target has that many pixels to
  // each of the coordinates' units, and the text is drawn at the target's
  // resolution.
  virtual void DrawText(const PixelView& target, const TRect& clip, int x, int y, const TextFont& font,
                        const std::string& utf8, int scale) = 0;
  // Decodes a compiled-in image resource; raises Exception when it cannot.
  virtual DecodedImage DecodeResourceImage(const std::string& path) = 0;
  virtual std::unique_ptr<WindowPeer> CreateWindowPeer(const WindowDescription& description,
                                                       WindowEvents& events) = 0;
  // Raises when there is no browser engine to start. The view keeps its
  // copy of the rules.
  virtual std::unique_ptr<BrowserPeer> CreateBrowserPeer(WindowPeer& parent, const TRect& bounds,
                                                         const PageRules& rules, BrowserEvents& events) = 0;
  // Runs the program's event loop until QuitLoop, which ends it even when
  // asked from within a nested loop (a modal dialog's). A termination signal
  // (SIGTERM, SIGINT, SIGHUP) ends it too, so that the program shuts down in
  // order.
  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
  // Calls the function once, from the event loop, after the delay.
  virtual std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) = 0;
  // Modal, centred on the screen, one "OK" button; returns when dismissed.
  virtual void ShowMessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                              MessageIcon icon) = 0;
  // Hands the address to the desktop's default program for its scheme;
  // false when the desktop has none.
  virtual bool OpenWithDesktopHandler(const std::string& uri) = 0;
  // The desktop's font density in dots per inch, as the toolkit draws text
  // at it (the Xft/DPI setting, with any scaling of it the toolkit applies);
  // 96 where the desktop sets none.
  virtual int FontDensity() = 0;
  // The work area (less the desktop's panels) of the monitor the user is
  // working on: the one that holds the pointer, or the primary one.
  virtual TRect WorkArea() = 0;
};

// The backend in use, as installed; with none installed, the process ends
// at once with a message that says so.
Backend& CurrentBackend();
void InstallBackend(Backend* backend);
