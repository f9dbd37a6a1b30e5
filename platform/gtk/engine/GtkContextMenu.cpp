#include "GtkContextMenu.h"

#include <cstddef>
#include <vector>

#include "ContextMenus.h"

namespace {

MenuItemKind KindOf(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuItemKind::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return MenuItemKind::Back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return MenuItemKind::Forward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return MenuItemKind::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return MenuItemKind::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuItemKind::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return MenuItemKind::CopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return MenuItemKind::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return MenuItemKind::CopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return MenuItemKind::CopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return MenuItemKind::Editing;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return MenuItemKind::MediaControl;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return MenuItemKind::OpenLink;
    default:
      return MenuItemKind::Other;
  }
}

}  // namespace

// Keeps what the framework lets the menu offer, tidied as the framework
// says; a menu left empty is not shown.
bool FilterMenu(WebKitContextMenu* menu, BrowserEvents& events) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  std::vector<MenuItemKind> kinds;
  std::vector<bool> wanted;
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    kinds.push_back(KindOf(item));
    bool keep = events.MenuOffers(kinds.back());
    // An item that opens a menu of its own stays only if that menu keeps
    // something.
    if (keep) {
      if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) keep = FilterMenu(submenu, events);
    }
    wanted.push_back(keep);
  }
  const std::vector<bool> stay = ItemsThatStay(kinds, wanted);
  std::size_t i = 0;
  for (GList* node = items; node; node = node->next, ++i) {
    if (!stay[i]) webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(node->data));
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) > 0;
}
