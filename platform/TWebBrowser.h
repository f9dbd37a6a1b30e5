#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "TControl.h"

// The embedded web view. Each operation raises EOleException when the view
// reports a failure or when the browser engine could not be set up.
class TWebBrowser : public TWinControl {
 public:
  using TWinControl::TWinControl;
  ~TWebBrowser() override;
  std::string ClassName() const override { return "TWebBrowser"; }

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

  bool SetProperty(const std::string& name, const TPropValue& value, TReader& reader) override;

 protected:
  void CreateHandle() override;
  void DestroyHandle() override;

 private:
  BrowserPeer& Browser();
  std::string ReachableAddress(const std::string& uri);

  std::unique_ptr<BrowserPeer> peer_;
  std::string setupError_;
  std::vector<std::uint8_t> controlData_;
  std::vector<int> folderDescriptors_;
};

// Why the browser cannot load the address, or empty when it can try. A file:
// address must name a regular file that can be opened for reading (without
// blocking on a FIFO) and whose name is valid UTF-8, which the engine needs.
std::string AddressProblem(const std::string& uri);
