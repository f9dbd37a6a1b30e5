/*
 * Maps three exact, case-sensitive face names to DejaVu Sans, returning others unchanged.
 */
#include "FontFaces.h"

std::string InstalledFace(const std::string& name) {
  if (name == "MS Sans Serif" || name == "Microsoft Sans Serif" || name == "Tahoma") return "DejaVu Sans";
  return name;
}
