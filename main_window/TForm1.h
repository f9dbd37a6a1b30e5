#pragma once

#include "TBitmap.h"
#include "TCustomForm.h"
#include "TSpeedButton.h"
#include "TWebBrowser.h"

// The reader's one window: a painted lattice, the button bar and the view of
// the document.
class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  std::string ClassName() const override { return "TForm1"; }

  TWebBrowser* WebBrowser1 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;
  TSpeedButton* SpeedButton2 = nullptr;
  TSpeedButton* SpeedButton3 = nullptr;
  TSpeedButton* SpeedButton4 = nullptr;

  void FormCreate(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FormPaint(TObject* Sender);
  void SpeedButton3Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void SpeedButton4Click(TObject* Sender);
};

extern TForm1* Form1;

// The painted background, built once when the window is created and freed
// when it closes.
extern TBitmap* BackgroundBitmap;

// Where the stored description of TForm1 lies among the compiled-in resources.
inline constexpr const char* kForm1Description = "/marvo/forms/TForm1.dfm";
