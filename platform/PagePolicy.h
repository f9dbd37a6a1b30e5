// What a page may make the reader do. The reader's only output is its one
// window: nothing a page offers saves, downloads, prints or opens another
// window, and a web page cannot reach local files through the reader.
#pragma once

#include <string>

// The kinds of item the engine's context menu can hold.
enum class MenuItemKind {
  Back,
  Forward,
  Stop,
  Reload,
  Copy,
  CopyLinkAddress,
  CopyImage,
  CopyImageAddress,
  CopyMediaAddress,
  // Editing in a text field: cut, paste, delete, select all, input methods,
  // spelling.
  Editing,
  // Playing, pausing, muting and the controls of audio and video.
  MediaControl,
  // Following a link in the view itself.
  OpenLink,
  Separator,
  // Anything else: opening in a new window, downloading, saving, inspecting,
  // and whatever the engine adds that the reader does not know.
  Other,
};

// Whether the reader's context menu keeps an item of that kind.
bool MenuOffers(MenuItemKind kind);

// What a page can ask for beyond showing itself.
enum class PageRequest {
  Download,
  Print,
  ChooseFile,
  Fullscreen,
};

// Whether the reader grants it: it grants none.
bool PageMay(PageRequest request);

// Whether the address belongs to another program: a scheme the engine does
// not show (mail, telephone, whatever else the desktop may handle), not
// one of the web's or a local file's.
bool BelongsToAnotherProgram(const std::string& uri);

// Whether a page at the opener's address may have the target opened in the
// view (what it asks to open in a new window). A page may open only what it
// could navigate to itself: a page that is not a local file never opens a
// file: address.
bool PageMayOpen(const std::string& openerUri, const std::string& targetUri);
