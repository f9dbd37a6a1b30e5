#include "PagePolicy.h"

#include <glib.h>

namespace {

// Whether the reader's context menu keeps an item of that kind.
bool MenuOffers(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Back:
    case MenuItemKind::Forward:
    case MenuItemKind::Stop:
    case MenuItemKind::Reload:
    case MenuItemKind::Copy:
    case MenuItemKind::CopyLinkAddress:
    case MenuItemKind::CopyImage:
    case MenuItemKind::CopyImageAddress:
    case MenuItemKind::CopyMediaAddress:
    case MenuItemKind::Editing:
    case MenuItemKind::MediaControl:
    case MenuItemKind::OpenLink:
    case MenuItemKind::Separator:
      return true;
    case MenuItemKind::Other:
      return false;
  }
  return false;
}

// Whether the reader grants it: it grants none.
bool PageMay(PageRequest request) {
  switch (request) {
    case PageRequest::Print:       // a modal dialog that a page can bring back for ever
    case PageRequest::ChooseFile:  // the chooser writes its settings and recent files
    case PageRequest::Fullscreen:  // the window keeps the form's place and size
    case PageRequest::AskToStay:   // the user asked to go: Back and Forward leave the page as asked
      return false;
  }
  return false;
}

}  // namespace

PageRules ReaderPageRules() {
  // Every kind there is, each enumeration to its last: the switches above
  // decide for each, and a kind added is decided there too.
  PageRules rules;
  for (int request = 0; request <= static_cast<int>(PageRequest::AskToStay); ++request) {
    if (PageMay(static_cast<PageRequest>(request))) rules.Granted.push_back(static_cast<PageRequest>(request));
  }
  for (int kind = 0; kind <= static_cast<int>(MenuItemKind::Other); ++kind) {
    if (MenuOffers(static_cast<MenuItemKind>(kind))) rules.Offered.push_back(static_cast<MenuItemKind>(kind));
  }
  return rules;
}

namespace {

// The address's scheme in lower case; empty for an address without one (a
// relative one).
std::string SchemeOf(const std::string& uri) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  std::string out = scheme ? scheme : "";
  g_free(scheme);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

bool BelongsToAnotherProgram(const std::string& uri) {
  const std::string scheme = SchemeOf(uri);
  if (scheme.empty()) return false;
  // The engine's own: the web's, local files, addresses a page makes, and
  // those of its built-in viewers; and the reader's own pages.
  for (const char* own : {"http", "https", "file", "data", "blob", "about", "javascript", "resource",
                          "webkit-pdfjs-viewer", "marvo"}) {
    if (scheme == own) return false;
  }
  return true;
}

Destination DesktopHandOver::Decide(const std::string& uri, const NavigationOrigin& origin) {
  if (!BelongsToAnotherProgram(uri)) return Destination::View;
  const std::string scheme = SchemeOf(uri);
  if (scheme != "mailto" && scheme != "tel") return Destination::Nowhere;
  const bool asked = origin.UserGesture && !origin.Redirect && origin.Gesture != 0;
  if (!asked || origin.Gesture == handedFor_) return Destination::Nowhere;
  handedFor_ = origin.Gesture;
  return Destination::Desktop;
}

namespace {

// A mail address's header name as the mail program reads it: unescaped, in
// lower case, without the spaces around it.
std::string HeaderName(const std::string& field) {
  const std::string name = field.substr(0, field.find('='));
  char* unescaped = g_uri_unescape_string(name.c_str(), nullptr);
  // An escape that does not decode (%zz, an escaped NUL) is read as it stands.
  std::string out = unescaped ? unescaped : name;
  g_free(unescaped);
  std::string lower;
  for (char c : out) lower += g_ascii_tolower(c);
  const auto first = lower.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return lower.substr(first, lower.find_last_not_of(" \t\r\n") - first + 1);
}

bool NamesALocalFile(const std::string& field) {
  const std::string name = HeaderName(field);
  // Thunderbird, Evolution, KMail and Claws Mail read these; Claws inserts
  // the named file into the body.
  for (const char* taker : {"attach", "attachment", "attachments", "insert"}) {
    if (name == taker) return true;
  }
  return false;
}

}  // namespace

std::string AddressForTheDesktop(const std::string& uri) {
  if (SchemeOf(uri) != "mailto") return uri;
  const auto query = uri.find('?');
  if (query == std::string::npos) return uri;
  const auto fragment = uri.find('#', query);
  const std::string headers = uri.substr(query + 1, fragment == std::string::npos ? std::string::npos
                                                                                    : fragment - query - 1);
  // Fields are split where any mail program splits them: '&', and ';' for
  // those that take it too.
  std::string kept;
  std::size_t start = 0;
  while (start <= headers.size()) {
    std::size_t end = headers.find_first_of("&;", start);
    if (end == std::string::npos) end = headers.size();
    const std::string field = headers.substr(start, end - start);
    if (!NamesALocalFile(field)) {
      if (!kept.empty()) kept += headers[start - 1];
      kept += field;
    }
    start = end + 1;
  }
  std::string out = uri.substr(0, query);
  if (!kept.empty()) out += "?" + kept;
  if (fragment != std::string::npos) out += uri.substr(fragment);
  return out;
}
