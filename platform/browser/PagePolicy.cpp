#include "PagePolicy.h"

#include <glib.h>

#include "LocalFiles.h"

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

bool PageMayOpen(const std::string& openerUri, const std::string& targetUri) {
  // An address the page gave that does not parse is the engine's to refuse.
  if (!IsFileAddress(targetUri)) return true;
  return IsFileAddress(openerUri);
}
