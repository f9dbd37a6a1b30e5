// The page guard: loaded by the engine into every web process, it sees each
// request a page makes (the document, its scripts, styles, images, frames,
// fetches, links and redirects) just before it is sent, and sends every
// local one to the program, which reads the file itself: the engine's
// network process, which would open it by its name, later, and follow it
// into whatever it had become by then, never reads a local file.
//
// What the web process itself sees to be no document is cancelled at once.
// A navigation the program has refused (a device, a file the user may not
// read) goes to the program's own page that says why, in the view or the
// frame it was meant for; the program says so first.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "LocalFiles.h"
#include "PageGuard.h"
#include "ServedFiles.h"

namespace {

// Refused navigations not yet loaded, each with the program's page that
// says why; each goes there once, a few at a time.
constexpr std::size_t kRefusalsKept = 16;
using Refusals = std::vector<std::pair<std::string, std::string>>;

// The file a local address names, whichever way it is written.
std::string FileNamed(const std::string& uri) { return FilePartOf(FileAddressOf(uri)); }

std::string TakeRefusal(Refusals& refused, const std::string& file) {
  const auto found = std::find_if(refused.begin(), refused.end(), [&](const auto& r) { return r.first == file; });
  if (found == refused.end()) return {};
  std::string page = found->second;
  refused.erase(found);
  return page;
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return TRUE;
  const std::string address = FileAddressOf(uri);
  if (!IsFileAddress(address)) return FALSE;
  if (const std::string page = TakeRefusal(*static_cast<Refusals*>(data), FilePartOf(address)); !page.empty()) {
    webkit_uri_request_set_uri(request, page.c_str());
    return FALSE;
  }
  // What this process already sees to be no document for a page (a device,
  // a FIFO, a kernel file, one the user may not read) fails here and now, as
  // a cancelled load: the program would refuse it all the same. What is
  // missing here may be outside this process's sandbox: the program judges.
  if (!PageMayGoTo(address)) return TRUE;
  const std::string served = ServedAddressOf(address);
  if (served != uri) webkit_uri_request_set_uri(request, served.c_str());
  return FALSE;
}

gboolean OnUserMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kRefusedNavigation) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return TRUE;
  const char* uri = nullptr;
  const char* page = nullptr;
  g_variant_get(parameters, "(&s&s)", &uri, &page);
  auto& refused = *static_cast<Refusals*>(data);
  if (refused.size() >= kRefusalsKept) refused.erase(refused.begin());
  refused.emplace_back(FileNamed(uri), page);
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* refused = new Refusals;
  g_object_set_data_full(G_OBJECT(page), "marvo-refused", refused, [](gpointer p) { delete static_cast<Refusals*>(p); });
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), refused);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), refused);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
