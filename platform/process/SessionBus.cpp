/*
 * Looks for a bus address in the environment, then for a socket in the runtime folder, and sets
 * the variable only when neither is there.
 */
#include "SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

bool SessionHasABus(const std::function<const char*(const char*)>& lookup) {
  const char* address = lookup("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = lookup("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/') return false;
  struct stat info {};
  // A plain file or folder of that name does not count.
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool SayThereIsNoBusWhereThereIsNone() {
  if (SessionHasABus([](const char* name) { return std::getenv(name); })) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
  return true;
}
