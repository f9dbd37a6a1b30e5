// What a page may make the reader do. The reader's only output is its one
// window: nothing a page offers saves, downloads, prints or opens another
// window, and a web page cannot reach local files through the reader.
#pragma once

#include <string>

#include "Backend.h"

// What the reader grants a page and what its context menu keeps, handed to
// the view as it is made: it grants no request, and the menu keeps every
// kind of item it knows. What a page opens in a new window is a rule on its
// addresses that the view carries out (NewWindows.h).
PageRules ReaderPageRules();

// Whether the address belongs to another program: a scheme the engine does
// not show (mail, telephone, whatever else the desktop may handle), not
// one of the web's or a local file's.
bool BelongsToAnotherProgram(const std::string& uri);

// Where a navigation goes: the view shows it, the desktop's program for its
// scheme gets it (the view stays), or nothing happens.
enum class Destination { View, Desktop, Nowhere };

// Which navigations a page may hand to the desktop. Only mail and telephone
// addresses go, and only when the user asked for them: a click or a key of
// theirs, not a redirect, once for each press or key. A page cannot start
// programs by itself, with a timer, a frame, a refresh or a script's click,
// nor bring up the same one over and over from a single click; every other
// scheme (network shares, file managers, help viewers...) is refused
// quietly.
class DesktopHandOver {
 public:
  Destination Decide(const std::string& uri, const NavigationOrigin& origin);

 private:
  unsigned handedFor_ = 0;
};

// The address as it goes to the desktop's program: a mail address loses
// every header that asks the mail program to take a local file into the
// message (attach, attachment, insert, in any case or escaping); the rest of
// it goes as the page gave it. Other addresses go as they are.
std::string AddressForTheDesktop(const std::string& uri);
