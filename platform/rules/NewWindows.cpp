#include "NewWindows.h"

#include "LocalFiles.h"

bool PageMayOpen(const std::string& openerUri, const std::string& targetUri) {
  // An address the page gave that does not parse is the engine's to refuse.
  if (!IsFileAddress(targetUri)) return true;
  return IsFileAddress(openerUri);
}
