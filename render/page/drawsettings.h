#pragma once
// Process-wide values that steer page drawing: the print module settings the
// viewer reads from the registry (and the options dialog changes at once),
// and the switches the viewer toggles. Until a viewer sets them the
// in-memory defaults below are in force. User-interface thread only.
#include <string>

#include "render/canvas/canvastypes.h"

namespace kesp {

struct TExtendedInfo {
  int left = 60;          // left footer position
  int bottom = 100;       // distance from the bottom
  int Rotation = 450;     // tenths of a degree
  int FontHeight = 20;
  TColor Color = 0;
};

struct TDrawSettings {
  bool ShadSoftware = false;    // printer watermark dotted by software
  int WatermarkLightness = 0;   // hundredths, screen watermark lightness
  bool Raster2 = false;         // darker printer watermark hatching
  bool PrintFontsBlack = false; // colour codes ignored on the printer
  int wmSimple = 0;             // 1: watermark as simple text
  int wmLeft = 10;              // simple watermark position, millimetres
  int wmTop = 10;
  int wmSize = 10;              // simple watermark size
  std::string wmFontName = "Tahoma";  // code page 1252
  TExtendedInfo ExtendedInfo;
  bool DiagnosticOverlay = false;   // tray, duplex and sheet lines on screen
  bool PrinterOffsetView = false;   // shift by half the printer's offsets
};

// The one set of values of the process.
TDrawSettings& DrawSettings();

}  // namespace kesp
