/*
 * Maps the system-named window calls onto TCustomForm: a region travels as a bare pointer from its
 * creation until SetWindowRgn hands it to a form.
 */
#include "WinApi.h"

#include "TApplication.h"
#include "TCustomForm.h"
#include "TRegion.h"

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  return new TRegion(RoundRectRegion(left, top, right, bottom, ellipseWidth, ellipseHeight));
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  auto* form = dynamic_cast<TCustomForm*>(window);
  // The region is consumed on failure too, so the caller never deletes it.
  if (!form) {
    delete region;
    return 0;
  }
  form->SetWindowRegion(std::unique_ptr<TRegion>(region), redraw != 0);
  return 1;
}

BOOL ReleaseCapture() {
  for (TComponent* component : Application->Components()) {
    if (auto* form = dynamic_cast<TCustomForm*>(component)) form->ReleaseMouseCapture();
  }
  return 1;
}
