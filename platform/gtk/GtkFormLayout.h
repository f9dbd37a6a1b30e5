// The window's content container, and what assistive technology sees of
// the window: toolkit types of the window peer's own.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

class GtkWindowAccessibility;

// A fixed container for the window's children that asks for exactly the
// size it is given, whatever they ask for; its accessible object lists the
// window's accessible children, once it is told where they are (null: the
// window's accessibility is going, and is asked nothing more).
GtkFixed* NewFormLayout();
void SetFormLayoutSize(GtkFixed* layout, int width, int height);
void SetFormLayoutAccessibility(GtkFixed* layout, GtkWindowAccessibility* accessibility);

// A control drawn on the surface, as assistive technology sees it: the
// window's accessible element at the index, until the owner forgets it.
AtkObject* NewElementAccessible(GtkWindowAccessibility* owner, std::size_t index);
void ForgetElementOwner(AtkObject* element);
