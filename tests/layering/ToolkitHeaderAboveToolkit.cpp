// Built by a test that expects it not to build: code above the toolkit layer
// is given no GTK headers.
#include <gtk/gtk.h>

#include "../../main_window/TForm1.h"

int main() { return gtk_get_major_version() > 0 && Form1 == nullptr ? 0 : 1; }
