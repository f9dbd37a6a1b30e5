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
      return false;
  }
  return false;
}

bool BelongsToAnotherProgram(const std::string& uri) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  bool shown = false;
  // The engine's own: the web's, local files, addresses a page makes, and
  // those of its built-in viewers.
  for (const char* own : {"http", "https", "file", "data", "blob", "about", "javascript", "resource",
                          "webkit-pdfjs-viewer"}) {
    shown = shown || g_ascii_strcasecmp(scheme, own) == 0;
  }
  g_free(scheme);
  return !shown;
}

Destination DesktopHandOver::Decide(const std::string& uri, const NavigationOrigin& origin) {
  if (!BelongsToAnotherProgram(uri)) return Destination::View;
  char* scheme = g_uri_parse_scheme(uri.c_str());
  const bool handed = scheme && (g_ascii_strcasecmp(scheme, "mailto") == 0 || g_ascii_strcasecmp(scheme, "tel") == 0);
  g_free(scheme);
  if (!handed) return Destination::Nowhere;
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
