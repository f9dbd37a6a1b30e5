// The page guard: loaded by the engine into every web process, it sees each
// request a page makes (the document, its scripts, styles, images, frames,
// fetches, links and redirects) just before it is sent, and cancels every
// local one that does not resolve to a readable regular file or folder.
//
// The file is read by the engine's network process, outside the web
// process's sandbox, while this process sees only what its sandbox shows
// (the program's folder among it): what it cannot find here it refuses. A
// navigation to a file elsewhere (a document may link to one) has been
// judged by the program, on the files as they are, before it reaches this
// process; the program says so first, and that one load goes through.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "LocalFiles.h"
#include "PageGuard.h"

namespace {

// Judged navigations not yet loaded, each at most once; a few at a time.
constexpr std::size_t kJudgedKept = 16;

struct Judged {
  std::vector<std::string> uris;
  // Refused files, each with the program's page that says why.
  std::vector<std::pair<std::string, std::string>> refused;

  bool Take(const std::string& uri) {
    const auto found = std::find(uris.begin(), uris.end(), uri);
    if (found == uris.end()) return false;
    uris.erase(found);
    return true;
  }

  std::string TakeRefusal(const std::string& uri) {
    const auto found = std::find_if(refused.begin(), refused.end(), [&](const auto& r) { return r.first == uri; });
    if (found == refused.end()) return {};
    std::string page = found->second;
    refused.erase(found);
    return page;
  }
};

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return TRUE;
  if (!IsFileAddress(uri)) return FALSE;
  auto* judged = static_cast<Judged*>(data);
  if (judged->Take(FilePartOf(uri))) return FALSE;
  if (const std::string page = judged->TakeRefusal(FilePartOf(uri)); !page.empty()) {
    webkit_uri_request_set_uri(request, page.c_str());
    return FALSE;
  }
  // Cancelled: the load fails as for a missing file.
  return PageMayRead(uri) ? FALSE : TRUE;
}

gboolean OnUserMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  auto* judged = static_cast<Judged*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), kRefusedNavigation) == 0) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return TRUE;
    const char* uri = nullptr;
    const char* page = nullptr;
    g_variant_get(parameters, "(&s&s)", &uri, &page);
    if (judged->refused.size() >= kJudgedKept) judged->refused.erase(judged->refused.begin());
    judged->refused.emplace_back(FilePartOf(uri), page);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), kJudgedNavigation) != 0) return FALSE;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
  if (judged->uris.size() >= kJudgedKept) judged->uris.erase(judged->uris.begin());
  judged->uris.push_back(FilePartOf(g_variant_get_string(parameters, nullptr)));
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* judged = new Judged;
  g_object_set_data_full(G_OBJECT(page), "marvo-judged", judged, [](gpointer p) { delete static_cast<Judged*>(p); });
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), judged);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), judged);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
