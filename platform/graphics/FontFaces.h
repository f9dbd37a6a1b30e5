// The faces captions are drawn in: the classic Windows faces a form names
// are not on this system, and faces that are stand in for them (the set-up
// installs them).
#pragma once

#include <string>

// The face to draw a font of that name in: its stand-in, or the name itself.
std::string InstalledFace(const std::string& name);
