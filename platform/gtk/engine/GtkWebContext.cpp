#include "GtkWebContext.h"

#include <dlfcn.h>

#include <string>

#include "EngineSetup.h"
#include "GtkDownloads.h"
#include "GtkMemoryWatch.h"
#include "GtkOwnPages.h"
#include "PageGuard.h"

namespace {

// Whether the page guard is there and can be loaded: tried here, where a
// failure can still be told, since the engine says nothing when a web
// process cannot load it.
std::string PageGuardProblem(const std::string& folder) {
  const std::string path = folder + "/" + kPageGuardFolder + "/" + kPageGuardModule;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    return why ? why : path + " cannot be loaded";
  }
  const bool entry = dlsym(module, kPageGuardEntry) != nullptr;
  dlclose(module);
  return entry ? std::string() : path + " has no entry";
}

}  // namespace

WebKitWebContext* CreateWebContext(bool sandbox, const char* folder, bool& guarded) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemory.LimitMB);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, kWebProcessMemory.KillThreshold);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebProcessMemory.PollSeconds);
  // The network process's settings are taken when the first data manager is
  // made.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  // Ephemeral: no cache, cookies or local storage are written anywhere.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  WatchWebProcessMemory(std::size_t(kWebProcessMemory.HardCapMB) << 20,
                        std::chrono::milliseconds(kWebProcessMemory.WatchMs));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  CancelDownloads(context);
  ServeOwnPages(context);
  if (sandbox) {
    if (folder) webkit_web_context_add_path_to_sandbox(context, folder, TRUE);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
  // The page guard goes into every web process; the folder holds it alone,
  // since the engine loads every module there.
  const std::string problem = PageGuardProblem(folder ? folder : ".");
  guarded = problem.empty();
  if (guarded) {
    const std::string guardFolder = std::string(folder ? folder : ".") + "/" + kPageGuardFolder;
    webkit_web_context_set_web_extensions_directory(context, guardFolder.c_str());
  } else {
    g_printerr("%s: pages are kept from every local file but the document: the page guard cannot be loaded: %s\n",
               g_get_prgname(), problem.c_str());
  }
  return context;
}
