#include "FatalErrors.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>

#include "Supervisor.h"

namespace {

// Nothing the program does can keep such a process alive; the reader says
// why to its supervisor and ends with the status that has the supervisor
// start it anew (a bounded number of times in a row), so that the user gets
// the reader back. Other threads run meanwhile: nothing more is done here
// than to write and end.
void OnFatalError(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  std::fprintf(stderr, "%s: fatal error%s%s: %s\n", g_get_prgname() ? g_get_prgname() : "marvo-viewer",
               domain ? " in " : "", domain ? domain : "", message ? message : "");
  SayEngineFailed(message);
  _exit(kStartAnewStatus);
}

}  // namespace

void StartAnewOnFatalError() {
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), OnFatalError,
                    nullptr);
}
