/*
 * Converts text through GLib and turns each GError into an Exception after freeing it. UTF-8 is
 * the middle form: AnsiToWide first goes through AnsiToUtf8, then Utf8ToWide. GLib's output
 * buffers are held by a unique_ptr that frees them with g_free, also when building the result
 * throws.
 */
#include "Text.h"

#include <glib.h>

#include <memory>

#include "Exceptions.h"

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

std::string Convert(const std::string& text, const char* to, const char* from) {
  gsize written = 0;
  GError* error = nullptr;
  std::unique_ptr<char, GFreeDeleter> out(g_convert(text.data(), static_cast<gssize>(text.size()),
                                                    to, from, nullptr, &written, &error));
  if (!out) {
    std::string message = error ? error->message : "conversion failed";
    g_clear_error(&error);
    throw Exception(message);
  }
  // The written count sets the length, so a zero byte in the output does not cut the text short.
  return std::string(out.get(), written);
}

}  // namespace

const char* SystemAnsiCodePage() { return "UTF-8"; }

std::string AnsiToUtf8(const AnsiString& text, const char* codePage) {
  // No conversion is needed here, but the bytes are still checked, so that bad input raises as it
  // does for other code pages.
  if (g_ascii_strcasecmp(codePage, "UTF-8") == 0) {
    if (!IsValidUtf8(text)) throw Exception("text is not valid UTF-8");
    return text;
  }
  return Convert(text, "UTF-8", codePage);
}

WideString AnsiToWide(const AnsiString& text, const char* codePage) {
  return Utf8ToWide(AnsiToUtf8(text, codePage));
}

std::string WideToUtf8(const WideString& text) {
  GError* error = nullptr;
  glong written = 0;
  std::unique_ptr<char, GFreeDeleter> out(
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()),
                      static_cast<glong>(text.size()), nullptr, &written, &error));
  if (!out) {
    std::string message = error ? error->message : "invalid UTF-16";
    g_clear_error(&error);
    throw Exception(message);
  }
  // Here the count is in bytes; in Utf8ToWide it is in 16-bit units, so a character outside the
  // basic plane counts as two.
  return std::string(out.get(), static_cast<size_t>(written));
}

WideString Utf8ToWide(const std::string& text) {
  GError* error = nullptr;
  glong written = 0;
  std::unique_ptr<gunichar2, GFreeDeleter> out(g_utf8_to_utf16(
      text.data(), static_cast<glong>(text.size()), nullptr, &written, &error));
  if (!out) {
    std::string message = error ? error->message : "invalid UTF-8";
    g_clear_error(&error);
    throw Exception(message);
  }
  return WideString(reinterpret_cast<const char16_t*>(out.get()), static_cast<size_t>(written));
}

bool IsValidUtf8(const std::string& text) {
  // With an explicit length GLib also rejects a zero byte inside the text.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string DisplayText(const AnsiString& text) {
  try {
    return AnsiToUtf8(text);
  } catch (const Exception&) {
    return {};
  }
}
