// What the tests under nested compositors share: the reader's window found
// on the screen by its view, since a compositor's windows are not windows of
// the X server the test reads, and the drags and clicks they try on it.
#pragma once

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Harness.h"
#include "Palette.h"

namespace screen {

// Page colours of the two-page document these tests show.
inline constexpr std::uint32_t kFirstPage = kRed, kSecondPage = kBlue;
// The first page fills the view and links the whole of it to the second.
std::map<std::string, std::string> TwoPages();

// Where the reader's window is, found by its view: the view's page fills it
// with one colour at (16, 40). The pointer is put out of the way first, as
// nested compositors draw it into their output: in the screen's last corner
// unless told where (to keep it on one monitor, say).
using PointerPlace = std::optional<std::pair<int, int>>;
std::optional<Window> FindByView(XServer& x, std::uint32_t pageColour, PointerPlace parked = std::nullopt);
std::optional<Window> WaitForView(XServer& x, std::uint32_t pageColour, std::chrono::milliseconds timeout = 30s,
                                  PointerPlace parked = std::nullopt);

// Arrives at the point, rests a moment, presses and releases, as a person
// clicks: an X client of a compositor's XWayland gets the press only once
// the compositor has given its surface the pointer and the pointer has moved
// over it.
// hold: how long the button stays down; none at all is a tap, as a
// touchpad gives, over before the program has seen the press.
void ClickAt(XServer& x, int px, int py, unsigned button = 1, std::chrono::milliseconds hold = 50ms);

// Presses, moves in steps and releases, as a person drags.
void DragBy(XServer& x, int fromX, int fromY, int dx, int dy, unsigned button);

// Drags on the bare surface with the buttons in turn (1, 3, 2 and 1 again unless told): those in
// `moving` move the window by the pointer's travel, the others nothing, and
// nothing is left following the pointer after the release. w follows the
// window. lagSteps: how many of the drag's six steps the window may stay
// behind by, where the compositor moves it from where the pointer is when
// it takes the move up rather than from the press (the move is asked for at
// the press itself; a compositor slow to take it up may lose a step).
void ExpectDragsMove(XServer& x, std::optional<Window>& w, const std::set<unsigned>& moving, int lagSteps = 0,
                     const std::vector<unsigned>& buttons = {1, 3, 2, 1});

// The link leads to the second page, Back returns to the first, and Close
// ends the reader with status 0.
void ExpectBackAndCloseWork(XServer& x, const Window& w, Process& reader, const Installation& install);

}  // namespace screen
