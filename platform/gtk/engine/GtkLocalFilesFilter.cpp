#include "GtkLocalFilesFilter.h"

#include <glib/gstdio.h>

#include <cstring>
#include <filesystem>
#include <utility>

#include "LocalFiles.h"

namespace {

// Escapes an address for the filter's regular expressions.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.*+?()[]{}|/", c)) out += '\\';
    out += c;
  }
  return out;
}

std::string FilterRules(const std::string& document) {
  std::string pattern = "^" + Literal(FilePartOf(document)) + "([?#].*)?$";
  // JSON strings escape the backslashes once more.
  std::string json;
  for (char c : pattern) {
    if (c == '\\' || c == '"') json += '\\';
    json += c;
  }
  return R"([{"trigger":{"url-filter":"^file:"},"action":{"type":"block"}},)"
         R"({"trigger":{"url-filter":")" + json + R"("},"action":{"type":"ignore-previous-rules"}}])";
}

}  // namespace

LocalFilesFilter::LocalFilesFilter(WebKitWebView* view, ScratchFolderSource scratch, std::function<void()> ready)
    : view_(view), scratch_(scratch), ready_(std::move(ready)) {}

LocalFilesFilter::~LocalFilesFilter() {
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  RemoveStore();
}

void LocalFilesFilter::Compile(const std::string& document) {
  if (cancel_) return;
  // The engine compiles filters into a store on disk: in the program's own
  // temporary folder, which goes with it however it ends, and removed here
  // once the filter is in the view. Pages wait for it; where no folder can
  // be had, they wait for good rather than load unguarded.
  cancel_ = g_cancellable_new();
  const char* scratch = scratch_ ? scratch_() : nullptr;
  if (scratch) {
    store_ = std::string(scratch) + "/filters";
    if (g_mkdir(store_.c_str(), 0700) != 0) store_.clear();
  } else if (char* store = g_dir_make_tmp("marvo-viewer-filters-XXXXXX", nullptr)) {
    // Without a supervisor to ask: a folder of this process's own.
    store_ = store;
    g_free(store);
  }
  if (store_.empty()) {
    g_printerr("%s: no page is shown: no folder for the local files filter\n", g_get_prgname());
    return;
  }
  WebKitUserContentFilterStore* filters = webkit_user_content_filter_store_new(store_.c_str());
  const std::string rules = FilterRules(document);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(filters, "local-files", source, cancel_, OnCompiled, this);
  g_bytes_unref(source);
  g_object_unref(filters);
}

void LocalFilesFilter::OnCompiled(GObject* store, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!filter && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the view has gone
  }
  auto* owner = static_cast<LocalFilesFilter*>(self);
  owner->RemoveStore();
  if (!filter) {
    g_printerr("%s: no page is shown: the local files filter failed: %s\n", g_get_prgname(),
               error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(owner->view_), filter);
  webkit_user_content_filter_unref(filter);
  owner->ready_();
}

void LocalFilesFilter::RemoveStore() {
  if (store_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(store_, ignored);
  store_.clear();
}
