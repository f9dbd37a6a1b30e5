object Form1: TForm1
  Left = 232
  Top = 113
  BorderIcons = []
  BorderStyle = bsNone
  Caption = #209#226#229#228#229#237#232#255' '#238' Marvo'
  ClientHeight = 332
  ClientWidth = 528
  Color = 6776679
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Icon.Resource = '/marvo/icons'
  OldCreateOrder = False
  Position = poScreenCenter
  OnClose = FormClose
  OnCreate = FormCreate
  OnMouseDown = FormMouseDown
  OnPaint = FormPaint
  PixelsPerInch = 96
  TextHeight = 13
  object SpeedButton1: TSpeedButton
    Left = 24
    Top = 9
    Width = 89
    Height = 23
    Caption = #205#224#231#224#228
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsUnderline]
    Glyph.Resource = '/marvo/glyphs/back.png'
    ParentFont = False
    OnClick = SpeedButton1Click
  end
  object SpeedButton2: TSpeedButton
    Left = 112
    Top = 9
    Width = 97
    Height = 23
    Caption = #194#239#229#240#184#228
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsUnderline]
    Glyph.Resource = '/marvo/glyphs/forward.png'
    ParentFont = False
    OnClick = SpeedButton2Click
  end
  object SpeedButton3: TSpeedButton
    Left = 288
    Top = 9
    Width = 113
    Height = 23
    Caption = #209#226#229#240#237#243#242#252
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsUnderline]
    Glyph.Resource = '/marvo/glyphs/minimise.png'
    ParentFont = False
    OnClick = SpeedButton3Click
  end
  object SpeedButton4: TSpeedButton
    Left = 400
    Top = 9
    Width = 105
    Height = 23
    Caption = #199#224#234#240#251#242#252
    Flat = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsUnderline]
    Glyph.Resource = '/marvo/glyphs/close.png'
    ParentFont = False
    OnClick = SpeedButton4Click
  end
  object WebBrowser1: TWebBrowser
    Left = 16
    Top = 40
    Width = 497
    Height = 273
    ShowHint = True
    ParentShowHint = False
    TabOrder = 0
    ControlData = {
      4C0000005E330000371C0000000000000000000000000000000000000000000000000000
      000000000000000000000000000000000000000000000000000000000000000000000000
      000000004C0000000114020000000000C000000000000046000000000000000000000000
      000000000000000000000000000000000000000000000000000000000100000000000000
      000000000000000000000000}
  end
end
