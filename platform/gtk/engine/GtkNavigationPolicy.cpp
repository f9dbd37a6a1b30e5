#include "GtkNavigationPolicy.h"

#include <algorithm>
#include <memory>
#include <string>

#include "GtkOwnPages.h"
#include "LocalFiles.h"
#include "PageGuard.h"

NavigationPolicy::NavigationPolicy(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events,
                                   bool guarded)
    : view_(view), gestures_(gestures), events_(events), guarded_(guarded) {
  // Where neither a file nor its page says which encoding it is in.
  SetUndeclaredEncoding(kDefaultPageEncoding);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
}

NavigationPolicy::~NavigationPolicy() {
  judge_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
}

void NavigationPolicy::ProgramAsks(const std::string& uri) {
  if (document_.empty()) document_ = FilePartOf(uri);
}

gboolean NavigationPolicy::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What cannot be shown is not saved either: the reader writes nothing.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* policy = static_cast<NavigationPolicy*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  // A local file, in the view or a frame, is judged on the file as it is,
  // away from the UI thread; the decision waits for the judgement.
  if (IsFileAddress(uri)) {
    auto pending = std::make_shared<PendingDecision>(decision);
    const std::string address = uri;
    policy->judge_->Judge(address, [policy, pending, address](const FileJudgement& judged) {
      policy->GoToLocalFile(*pending, address, judged);
    });
    return TRUE;
  }
  // Addresses of other programs (mail, telephone) go to them on the user's
  // own click, and the view stays where it is.
  if (policy->events_.PageMayNavigate(uri, policy->gestures_.OriginOf(action))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

PendingDecision::PendingDecision(WebKitPolicyDecision* decision)
    : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}

PendingDecision::~PendingDecision() { Ignore(); }

void PendingDecision::Use() {
  if (!decision_) return;
  webkit_policy_decision_use(decision_);
  g_clear_object(&decision_);
}

void PendingDecision::Ignore() {
  if (!decision_) return;
  webkit_policy_decision_ignore(decision_);
  g_clear_object(&decision_);
}

void NavigationPolicy::GoToLocalFile(PendingDecision& pending, const std::string& uri, const FileJudgement& judged) {
  const std::string file = FilePartOf(uri);
  RememberJudgement(file, judged);
  switch (LocalNavigationFor(judged, guarded_, file == document_)) {
    case LocalNavigation::Go:
      // Told before the load goes on, so that the page is read in it unless
      // it declares its own.
      if (!judged.Encoding.Name.empty()) SetUndeclaredEncoding(judged.Encoding.Name);
      // The page guard in the web process, whose sandbox may not show the
      // file, is told that this one may load.
      webkit_web_view_send_message_to_page(
          view_, webkit_user_message_new(kJudgedNavigation, g_variant_new_string(uri.c_str())), nullptr, nullptr,
          nullptr);
      return pending.Use();
    case LocalNavigation::Refuse: {
      // The page guard, told first, sends the load to the reader's own page
      // that says why, in the view or the frame it was meant for.
      GVariant* refusal = g_variant_new("(ss)", uri.c_str(), OwnFailurePage(uri, judged.Why).c_str());
      webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kRefusedNavigation, refusal), nullptr,
                                           nullptr, nullptr);
      return pending.Use();
    }
    case LocalNavigation::Stay:
      return pending.Ignore();
  }
}

void NavigationPolicy::SetUndeclaredEncoding(const std::string& name) {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (g_strcmp0(webkit_settings_get_default_charset(settings), name.c_str()) != 0) {
    webkit_settings_set_default_charset(settings, name.c_str());
  }
}

void NavigationPolicy::RememberJudgement(const std::string& file, const FileJudgement& judged) {
  std::erase_if(failures_, [&](const auto& known) { return known.first == file; });
  if (!TellsWhyItFails(judged)) return;
  if (failures_.size() >= kFailuresKept) failures_.erase(failures_.begin());
  failures_.emplace_back(file, judged.Why);
}

std::optional<LoadFailure> NavigationPolicy::WhyFailed(const std::string& uri, const GError* error) const {
  const bool cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  // What the reader itself stopped (a download, an address handed to
  // another program, what the view cannot show) and a plug-in's business.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return std::nullopt;
  }
  if (!IsFileAddress(uri)) {
    if (cancelled) return std::nullopt;
    return LoadFailure::Unreachable;
  }
  const std::string file = FilePartOf(uri);
  for (const auto& [known, why] : failures_) {
    if (known == file) return why;
  }
  // Judged readable: stopped for another load, or failed in the reading.
  if (cancelled) return std::nullopt;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    return LoadFailure::Missing;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return LoadFailure::NotPermitted;
  return LoadFailure::Unreadable;
}
