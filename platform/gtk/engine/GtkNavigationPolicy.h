// Where a navigation in the view or one of its frames goes. A local file is
// judged on the file as it is, away from the UI thread, and the navigation
// waits for the judgement: it goes on, read in the file's encoding where it
// declares none; it goes to the reader's own page that says why not; or the
// view stays. An address of another program is the framework's to hand on,
// and what the view cannot show is not saved either. Why a local file was
// not to be read is kept for the failure of its load.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "FailurePages.h"
#include "GtkFileJudge.h"
#include "GtkUserGestures.h"

// A navigation's policy decision kept until it is known: used or ignored
// once; ignored when dropped undecided, since the engine would take that
// for use.
class PendingDecision {
 public:
  explicit PendingDecision(WebKitPolicyDecision* decision);
  ~PendingDecision();
  PendingDecision(const PendingDecision&) = delete;
  PendingDecision& operator=(const PendingDecision&) = delete;
  void Use();
  void Ignore();

 private:
  WebKitPolicyDecision* decision_;
};

class NavigationPolicy {
 public:
  // guarded: the page guard is in the engine's web processes; without it,
  // pages are kept from every local file but the document.
  NavigationPolicy(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events, bool guarded);
  // Navigations still being judged are ignored.
  ~NavigationPolicy();
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  // The program asks the view for the address; the first one is the
  // document.
  void ProgramAsks(const std::string& uri);
  // Why a load failed, as the reader's own page says it; nothing where the
  // engine is to show nothing.
  std::optional<LoadFailure> WhyFailed(const std::string& uri, const GError* error) const;

 private:
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  void GoToLocalFile(PendingDecision& pending, const std::string& uri, const FileJudgement& judged);
  // The encoding the engine reads a page or text in that declares none.
  void SetUndeclaredEncoding(const std::string& name);
  // Why a local file was not to be read, kept for the failure of its load.
  void RememberJudgement(const std::string& file, const FileJudgement& judged);

  WebKitWebView* view_;
  const UserGestures& gestures_;
  BrowserEvents& events_;
  // Whether the page guard is in the web processes, and the first address
  // loaded, the document: without the guard, the one local file pages get.
  bool guarded_;
  std::string document_;
  // Local addresses being judged; and why the last few were not to be read.
  std::unique_ptr<FileJudge> judge_ = std::make_unique<FileJudge>();
  static constexpr std::size_t kFailuresKept = 32;
  std::vector<std::pair<std::string, LoadFailure>> failures_;
};
