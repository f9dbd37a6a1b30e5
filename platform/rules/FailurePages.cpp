/*
 * Builds the HTML shown in place of a page that failed to load. FailurePage makes the address
 * legible through ReadableAddress, picks the sentence for the failure through Reason, and converts
 * its fixed texts with OwnText. Each text put between the tags goes through Escaped last, after
 * decoding, so that markup hidden in percent escapes comes out as text. No state is kept between
 * calls.
 */
#include "FailurePages.h"

#include <glib.h>

#include <memory>

#include "EngineTexts.h"

namespace {

struct GFree {
  void operator()(char* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

std::string Escaped(const std::string& text) {
  GText escaped{g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()))};
  return escaped.get();
}

// Decoded bytes as text: UTF-8 as it is, anything else as Windows-1251.
std::string AsText(const std::string& bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
  // Empty text has passed the check above, so an empty result here means the conversion failed;
  // the invalid bytes then become replacement characters.
  if (std::string text = OwnText(bytes); !text.empty()) return text;
  GText valid{g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()))};
  return valid.get();
}

const char* Reason(LoadFailure why) {
  switch (why) {
    case LoadFailure::Missing:
      return kFailureMissing;
    case LoadFailure::NotPermitted:
      return kFailureNotPermitted;
    case LoadFailure::NotADocument:
      return kFailureNotADocument;
    case LoadFailure::NotLocal:
      return kFailureNotLocal;
    case LoadFailure::NoAnswer:
      return kFailureNoAnswer;
    case LoadFailure::Unreachable:
      return kFailureUnreachable;
    case LoadFailure::Unreadable:
      return kFailureUnreadable;
  }
  return kFailureUnreadable;
}

}  // namespace

std::string ReadableAddress(const std::string& uri) {
  const std::string address = uri.substr(0, uri.find('#'));
  GText scheme{g_uri_parse_scheme(address.c_str())};
  if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
    // The path alone, escapes decoded, whatever host or letter case the
    // scheme had; a NUL the escapes hide ends the name, as it would the file's.
    std::string path = address.substr(address.find(':') + 1);
    // Cut before decoding, so that a %3F in the file's name survives as a question mark.
    path = path.substr(0, path.find('?'));
    // Drops the host: //host/a/b.htm becomes /a/b.htm, as the search from index 2 skips the two
    // leading slashes. A host with no path after it gives the root.
    if (path.rfind("//", 0) == 0) {
      const std::size_t slash = path.find('/', 2);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    GText decoded{g_uri_unescape_string(path.c_str(), nullptr)};
    return AsText(decoded ? decoded.get() : path);
  }
  // Decodes uri rather than address, so a network address keeps its fragment. Where the escapes
  // are malformed or do not make UTF-8, the address is shown with them undecoded.
  GText decoded{g_uri_unescape_string(uri.c_str(), nullptr)};
  if (decoded && g_utf8_validate(decoded.get(), -1, nullptr)) return decoded.get();
  return AsText(uri);
}

std::string FailurePage(const std::string& uri, LoadFailure why) {
  const std::string title = Escaped(OwnText(kFailureTitle));
  return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>"
         "body{margin:0;padding:14px 16px;background:#eceff3;color:#222;font:13px/1.45 sans-serif}"
         "h1{font-size:15px;margin:0 0 8px}"
         "p{margin:0 0 8px}"
         ".address{font-family:monospace;word-break:break-all;background:#ffffff;padding:4px 6px;"
         "border:1px solid #c8cdd6}"
         ".back{color:#555}"
         "</style></head><body>"
         "<h1>" +
         Escaped(OwnText(kFailureHeading)) + "</h1><p class=\"address\">" + Escaped(ReadableAddress(uri)) + "</p><p>" +
         Escaped(OwnText(Reason(why))) + "</p><p class=\"back\">" + Escaped(OwnText(kFailureBack)) +
         "</p></body></html>\n";
}
