// Where the page guard cannot be loaded, a content filter stands in for it
// in the view: pages are kept from every local file but the document.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "GtkEngineEntry.h"

class LocalFilesFilter {
 public:
  // ready is called once the filter is in the view.
  LocalFilesFilter(WebKitWebView* view, ScratchFolderSource scratch, std::function<void()> ready);
  ~LocalFilesFilter();
  LocalFilesFilter(const LocalFilesFilter&) = delete;
  LocalFilesFilter& operator=(const LocalFilesFilter&) = delete;

  // Compiles the filter that lets the document alone through; once.
  void Compile(const std::string& document);
  bool Compiling() const { return cancel_ != nullptr; }

 private:
  static void OnCompiled(GObject* store, GAsyncResult* result, gpointer self);
  void RemoveStore();

  WebKitWebView* view_;
  ScratchFolderSource scratch_;
  std::function<void()> ready_;
  std::string store_;
  GCancellable* cancel_ = nullptr;
};
