#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "FileAddresses.h"
#include "NavigationRecovery.h"
#include "PagePolicy.h"
#include "TApplication.h"
#include "TControl.h"

// The embedded web view. Each operation raises EOleException when the view
// reports a failure or when the browser engine could not be set up.
//
// The engine is large: it starts once the window is on the screen, and what
// is asked of the view before then is kept and carried out when it is up.
class TWebBrowser : public TWinControl, private BrowserEvents {
 public:
  using TWinControl::TWinControl;
  ~TWebBrowser() override;
  std::string ClassName() const override { return "TWebBrowser"; }
  static const ComponentClass& StaticClass();
  const ComponentClass& ClassType() const override { return StaticClass(); }

  // Starts loading the address; nothing waits for the page. Raises when the
  // address is malformed, or when it is a file: address that does not name a
  // readable file. A file in a folder whose name is not UTF-8 is still found.
  void Navigate(const WideString& url);
  // Raise when there is no page in that direction.
  void GoBack();
  void GoForward();

  const std::vector<std::uint8_t>& ControlData() const { return controlData_; }
  void SetBounds(int left, int top, int width, int height) override;
  void InvalidateRect(const TRect&) override {}

 protected:
  void CreateHandle() override;
  void DestroyHandle() override;

 private:
  BrowserPeer& Browser();
  void Step(int direction, const char* failure);

  void EngineStarted() override;
  void EngineFailed(const std::string& reason) override;
  void NavigationStarted() override { recovery_.LoadStarted(); }
  void NavigationSettled(bool committed) override;
  void HistoryMoved() override { recovery_.HistoryMoved(); }
  void HistoryDropped(const std::vector<HistoryItem>& items) override { recovery_.HistoryDropped(items); }
  void WebProcessEnded(bool byRequest) override {
    Guarded([&] { recovery_.ProcessEnded(byRequest); });
  }
  bool PageMayNavigate(const std::string& uri, const NavigationOrigin& origin) override;

  std::unique_ptr<BrowserPeer> peer_;
  std::string setupError_;
  bool engineUp_ = false;
  std::string pendingUri_;
  DesktopHandOver handOver_;
  NavigationRecovery recovery_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::uint8_t> controlData_;
  // Folders reached through this process's descriptors, one each.
  FolderDescriptors folders_;
};
