#include "TForm1.h"

#include <functional>

#include "../document/DocumentLoader.h"
#include "Resources.h"
#include "TApplication.h"
#include "WinApi.h"
#include "Lattice.h"

TForm1* Form1 = nullptr;
TBitmap* BackgroundBitmap = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  PublishField("WebBrowser1", WebBrowser1);
  PublishField("SpeedButton1", SpeedButton1);
  PublishField("SpeedButton2", SpeedButton2);
  PublishField("SpeedButton3", SpeedButton3);
  PublishField("SpeedButton4", SpeedButton4);
  PublishMethod("FormCreate", &TForm1::FormCreate);
  PublishMethod("FormMouseDown", &TForm1::FormMouseDown);
  PublishMethod("FormPaint", &TForm1::FormPaint);
  PublishMethod("SpeedButton3Click", &TForm1::SpeedButton3Click);
  PublishMethod("SpeedButton1Click", &TForm1::SpeedButton1Click);
  PublishMethod("SpeedButton2Click", &TForm1::SpeedButton2Click);
  PublishMethod("FormClose", &TForm1::FormClose);
  PublishMethod("SpeedButton4Click", &TForm1::SpeedButton4Click);
  InitFromDescription(ResourceText(kForm1Description));
  // The keyboard's and the mouse's Back and Forward do what the buttons do.
  BindAppCommand(TAppCommand::BrowserBackward, std::bind_front(&TForm1::SpeedButton1Click, this));
  BindAppCommand(TAppCommand::BrowserForward, std::bind_front(&TForm1::SpeedButton2Click, this));
}

void TForm1::FormCreate(TObject*) {
  // Background: the lattice is drawn once into an off-screen bitmap.
  BackgroundBitmap = new TBitmap();
  BackgroundBitmap->SetWidth(Width());
  BackgroundBitmap->SetHeight(Height());
  TCanvas& canvas = BackgroundBitmap->Canvas();
  canvas.Brush.Color = Color();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(ClientRect());
  DrawLattice(canvas, Width(), Height());

  // Shape: a rounded rectangle; the window owns the region from here on.
  const int height = ClientHeight();
  const int width = ClientWidth();
  SetWindowRgn(Handle(), CreateRoundRectRgn(0, 0, width - 1, height - 1, 30, 30), -1);

  // Document.
  LoadDocument(*WebBrowser1);
}

void TForm1::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, 61458, 0);
}

void TForm1::FormPaint(TObject*) {
  if (BackgroundBitmap) Canvas()->Draw(0, 0, *BackgroundBitmap);
}

void TForm1::SpeedButton3Click(TObject*) { Application->Minimize(); }

void TForm1::SpeedButton1Click(TObject*) {
  try {
    WebBrowser1->GoBack();
  } catch (...) {
    // Going back is best effort: with nothing behind, nothing happens.
  }
}

void TForm1::SpeedButton2Click(TObject*) {
  try {
    WebBrowser1->GoForward();
  } catch (...) {
    // As for going back.
  }
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  if (BackgroundBitmap) {
    delete BackgroundBitmap;
    BackgroundBitmap = nullptr;
  }
}

void TForm1::SpeedButton4Click(TObject*) { Close(); }
