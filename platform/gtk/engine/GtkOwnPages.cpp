/*
 * Keeps the newest failure pages in memory and serves them under the reader's own scheme:
 * OwnFailurePage stores the HTML and returns the address by which Serve later finds it.
 */
#include "GtkOwnPages.h"

#include <deque>
#include <utility>

namespace {

// The pages made last, by address.
constexpr std::size_t kPagesKept = 16;
std::deque<std::pair<std::string, std::string>> pages;
unsigned made = 0;

void Serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  for (const auto& [address, html] : pages) {
    if (address != uri) continue;
    // The bytes are a copy, so the stream stays whole if this page is dropped from the deque
    // meanwhile.
    GBytes* bytes = g_bytes_new(html.data(), html.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(html.size()), "text/html");
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page of the reader's");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void ServeOwnPages(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kOwnPageScheme, Serve, nullptr, nullptr);
}

std::string OwnFailurePage(const std::string& uri, LoadFailure why) {
  std::string address = std::string(kOwnPageScheme) + ":failure/" + std::to_string(++made);
  // Making room first holds the deque at 16: the 17th page pushes out failure/1, which then gets
  // the not-found error.
  if (pages.size() >= kPagesKept) pages.pop_front();
  pages.emplace_back(address, FailurePage(uri, why));
  return address;
}
