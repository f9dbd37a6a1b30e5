#include "FatalErrors.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ReaderLink.h"

namespace {

const char* FieldOf(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, key) == 0 && fields[i].length < 0) return static_cast<const char*>(fields[i].value);
  }
  return nullptr;
}

// Every message of the log, old calls and structured ones alike, comes here
// (GLib's own handler turns the old ones into structured ones), whatever its
// domain. Nothing the program does can keep a process that logged a fatal
// error alive; the reader says why to its supervisor and ends with the
// status that has the supervisor start it anew (a bounded number of times
// in a row), so that the user gets the reader back. Other threads run
// meanwhile: nothing more is done here than to write and end.
GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer supervisor) {
  if (!(level & G_LOG_LEVEL_ERROR)) return g_log_writer_default(level, fields, count, nullptr);
  const char* domain = FieldOf(fields, count, "GLIB_DOMAIN");
  const char* message = FieldOf(fields, count, "MESSAGE");
  std::fprintf(stderr, "%s: fatal error%s%s: %s\n", g_get_prgname() ? g_get_prgname() : "marvo-viewer",
               domain ? " in " : "", domain ? domain : "", message ? message : "");
  static_cast<const ReaderLink*>(supervisor)->SayEngineFailed(message);
  _exit(kStartAnewStatus);
}

}  // namespace

void StartAnewOnFatalError(const ReaderLink& supervisor) {
  // A copy of its own, for as long as the process runs, its end included.
  g_log_set_writer_func(Write, new ReaderLink(supervisor), nullptr);
}
