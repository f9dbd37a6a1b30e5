/*
 * Converts Windows-1251 bytes to UTF-8 through GLib; a failed conversion gives an empty string,
 * which a caller can test for.
 */
#include "EngineTexts.h"

#include <glib.h>

std::string OwnText(std::string_view windows1251) {
  gsize written = 0;
  char* utf8 = g_convert(windows1251.data(), static_cast<gssize>(windows1251.size()), "UTF-8", "WINDOWS-1251",
                         nullptr, &written, nullptr);
  std::string out = utf8 ? std::string(utf8, written) : std::string();
  g_free(utf8);
  return out;
}
