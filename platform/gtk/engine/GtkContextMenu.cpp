/*
 * Cuts WebKit's context menu down to what the page rules offer and puts the reader's captions on
 * the rest. FilterMenu sorts each item into a kind, asks the rules about it, and goes into
 * submenus by calling itself. ItemsThatStay then decides over the whole list, the refused items
 * are removed, and the remaining ones are captioned last. The menu is changed in place, and the
 * result tells the caller whether it still has items.
 */
#include "GtkContextMenu.h"

#include <cstddef>
#include <string>
#include <vector>

#include "ContextMenus.h"
#include "EngineTexts.h"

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
    // Video and audio links are one kind to the rules, though CaptionOf gives them different
    // captions.
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return MenuItemKind::CopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    // A spelling guess is ruled on as editing but has no entry in CaptionOf, so the suggested word
    // stays as its label.
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return MenuItemKind::Editing;
    // Menus of their own whose items are the toolkit's, in its language
    // rather than the reader's: input methods, control characters, fonts.
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
      return MenuItemKind::Other;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return MenuItemKind::MediaControl;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return MenuItemKind::OpenLink;
    // A stock action not listed above, or an item without one, is offered only where the rules
    // offer Other.
    default:
      return MenuItemKind::Other;
  }
}

// The reader's own caption for an item, in Windows-1251; none for an item
// whose caption is not the engine's words (a spelling guess is a word).
const char* CaptionOf(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return kMenuBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return kMenuForward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return kMenuStop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return kMenuReload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return kMenuCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return kMenuCut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return kMenuPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return kMenuPasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return kMenuDelete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return kMenuSelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return kMenuInsertEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return kMenuOpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return kMenuCopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return kMenuCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return kMenuCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
      return kMenuCopyVideoAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return kMenuCopyAudioAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
      return kMenuPlay;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return kMenuPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return kMenuMute;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return kMenuMediaControls;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return kMenuLoop;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return kMenuNoGuesses;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return kMenuIgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return kMenuLearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return kMenuIgnoreGrammar;
    // Null leaves the item untouched. The input method, control character and font menus end here
    // too, which matters because CaptionInRussian would replace them with plain items that have no
    // submenu.
    default:
      return nullptr;
  }
}

// Each item that stays takes the reader's caption: in every locale the menu
// speaks Russian, as the buttons do.
void CaptionInRussian(WebKitContextMenu* menu) {
  // The count can be taken once, since each replacement puts in one item and takes out one.
  const guint count = webkit_context_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (!item || webkit_context_menu_item_is_separator(item)) continue;
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const char* caption = CaptionOf(action);
    if (!caption) continue;
    const std::string utf8 = OwnText(caption);
    // Without converted text the engine's own label is kept rather than a blank one.
    if (utf8.empty()) continue;
    // The item is replaced by a new one with the same stock action. Inserting at i pushes the old
    // item to i + 1, and removing the old one closes the gap: with the old item at 2, the new one
    // takes 2, the old moves to 3 and goes, and the loop carries on at 3 with the next original
    // item.
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_stock_action_with_label(action, utf8.c_str()),
                               static_cast<gint>(i));
    webkit_context_menu_remove(menu, item);
  }
}

}  // namespace

// Keeps what the rules let the menu offer, tidied as the rules say; a menu
// left empty is not shown.
bool FilterMenu(WebKitContextMenu* menu, const PageRules& rules) {
  // Walks a copy of the list, because the removals below change the menu's own. Only the list is
  // copied, not the items, so an item must not be touched through it once removed.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  std::vector<MenuItemKind> kinds;
  std::vector<bool> wanted;
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    // Kinds and wanted get one entry for each item, separators included, in menu order, so that
    // one index serves both lists and the walk below.
    kinds.push_back(KindOf(item));
    bool keep = rules.Offers(kinds.back());
    // An item that opens a menu of its own stays only if that menu keeps
    // something.
    if (keep) {
      // The inner call also captions the submenu. A submenu whose items are all refused returns
      // false, and its parent item goes with it; a parent the rules refuse is dropped without
      // looking inside.
      if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) keep = FilterMenu(submenu, rules);
    }
    wanted.push_back(keep);
  }
  // Takes the refused items along with the wanted ones, since the answer is read by original
  // position: it must have an entry for each item, as stay[i] is not range checked.
  const std::vector<bool> stay = ItemsThatStay(kinds, wanted);
  std::size_t i = 0;
  for (GList* node = items; node; node = node->next, ++i) {
    if (!stay[i]) webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(node->data));
  }
  g_list_free(items);
  // Must come after the removals, which find items by the pointers gathered above: captioning
  // replaces items, and those pointers would no longer be in the menu.
  CaptionInRussian(menu);
  return webkit_context_menu_get_n_items(menu) > 0;
}
