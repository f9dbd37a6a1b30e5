#include "FakeBackend.h"

#include "Exceptions.h"

bool Journal::Contains(const std::string& entry) const { return IndexOf(entry) >= 0; }

int Journal::IndexOf(const std::string& prefix) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

void FakeBrowserPeer::LoadUri(const std::string& uri) {
  journal_.Add("load " + uri);
  if (index + 1 < static_cast<int>(history.size())) history.resize(static_cast<size_t>(index + 1));
  history.push_back(uri);
  index = static_cast<int>(history.size()) - 1;
}

void FakeBrowserPeer::StartEngine() {
  journal_.Add("engine");
  if (startsWhenAsked) events.EngineStarted();
}

void FakeBrowserPeer::GoToHistoryItem(int offset) {
  journal_.Add(offset < 0 ? "back" : offset > 0 ? "forward" : "current item");
  requestedOffsets.push_back(offset);
  if (movesAtOnce) {
    index += offset;
    events.HistoryMoved();
  }
  if (commitsAtOnce) Commit();
}

void FakeBrowserPeer::Commit() {
  if (requestedOffsets.empty()) return;
  if (!movesAtOnce) index += requestedOffsets.back();
  requestedOffsets.clear();
  events.NavigationSettled();
}

void FakeBrowserPeer::EndWebProcess() {
  journal_.Add("end process");
  requestedOffsets.clear();
  events.WebProcessEnded(true);
}

namespace {
struct FakeTimer : Timer {
  explicit FakeTimer(std::shared_ptr<FakeBackend::PendingTimer> timer) : pending(std::move(timer)) {}
  ~FakeTimer() override { pending->cancelled = true; }
  std::shared_ptr<FakeBackend::PendingTimer> pending;
};
}  // namespace

std::unique_ptr<Timer> FakeBackend::StartTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) {
  timers.push_back(std::make_shared<PendingTimer>(PendingTimer{delay, std::move(elapsed)}));
  return std::make_unique<FakeTimer>(timers.back());
}

int FakeBackend::ElapseTimers() {
  auto due = std::move(timers);
  timers.clear();
  int count = 0;
  for (auto& timer : due) {
    if (timer->cancelled) continue;
    timer->cancelled = true;
    ++count;
    timer->elapsed();
  }
  return count;
}

std::unique_ptr<WindowPeer> FakeBackend::CreateWindowPeer(const WindowDescription& description,
                                                          WindowEvents& events) {
  auto peer = std::make_unique<FakeWindowPeer>(journal, description, events);
  window = peer.get();
  journal.Add("window");
  if (windowsShownAtOnce) events.NativeShown();
  return peer;
}

std::unique_ptr<BrowserPeer> FakeBackend::CreateBrowserPeer(WindowPeer&, const TRect& bounds,
                                                            BrowserEvents& events) {
  if (browserSetupFails) throw EOleException(E_FAIL_STATUS, "no engine");
  auto peer = std::make_unique<FakeBrowserPeer>(journal, events);
  peer->bounds = bounds;
  browser = peer.get();
  journal.Add("browser");
  return peer;
}

void FakeBackend::ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) {
  journal.Add("message " + text);
  messages.push_back({caption, text, icon});
}

FakeEnvironment::FakeEnvironment() : saved_(Application) {
  Application = &application_;
  InstallBackend(&backend);
}

FakeEnvironment::~FakeEnvironment() {
  while (!application_.Components().empty()) delete application_.Components().back();
  InstallBackend(nullptr);
  Application = saved_;
}
