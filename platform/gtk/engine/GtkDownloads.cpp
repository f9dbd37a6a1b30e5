#include "GtkDownloads.h"

namespace {

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Cancelled before it has a destination, so that no file is made, and none
  // of that name replaced or removed (the engine removes the file it meant
  // to write when writing fails, even one that was there before). Should it
  // still ask for a destination, it is cancelled there.
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  webkit_download_cancel(download);
}

}  // namespace

void CancelDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}
