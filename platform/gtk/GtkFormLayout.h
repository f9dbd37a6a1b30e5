// The window's content container, and what assistive technology sees of
// the window: toolkit types of the window peer's own.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

class GtkWindowPeer;

// A fixed container for the window's children that asks for exactly the
// size it is given, whatever they ask for; its accessible object lists the
// peer's accessible children.
GtkFixed* NewFormLayout(GtkWindowPeer* peer);
void SetFormLayoutSize(GtkFixed* layout, int width, int height);
// The peer is going: the layout and the elements no longer ask it anything.
void ForgetFormLayoutPeer(GtkFixed* layout);

// A control drawn on the surface, as assistive technology sees it: the
// peer's accessible element at the index.
AtkObject* NewElementAccessible(GtkWindowPeer* peer, std::size_t index);
void ForgetElementPeer(AtkObject* element);
