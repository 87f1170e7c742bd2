#pragma once
// Print jobs built through the model API for the renderer's tests, the
// benchmark and the tool tests: single components on small pages, and
// typical business pages (letterhead form, text with font changes, a table,
// a shared logo, a barcode).
#include <QImage>
#include <memory>
#include <string>
#include <string_view>

#include "printjob/components_barcode.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"

namespace kesp::test {

// A QGuiApplication (offscreen) for the font system, and the renderer's hooks.
void EnsureRenderApp();

// A page of its own document (internPage 1) or continuing the current one,
// with a paper size in page units (user size unless it is A4).
TPage* AddPage(TDruckJob& job, int internPage = 1, int width = 2100, int height = 2970);

TTextOutComponent* AddText(TPage& page, int x, int y, std::string_view text1252);
TTextOutComponentFormated* AddFormatted(TPage& page, int x, int y, std::string_view text1252,
                                        int width, int align);
// Height 0 leaves the height; style bytes 0 off, 1 on, 255 unchanged.
TTextFontHeight* AddFontHeight(TPage& page, int height, int bold = 255, int italic = 255,
                               int underline = 255);
TTextFontName* AddFontName(TPage& page, std::string_view name);
TSharpeRect* AddFilledRect(TPage& page, int l, int t, int w, int h, TColor color);

// Picture files made with Qt (BMP 24 bit, JPEG, EMF through our recorder).
std::string BmpBytes(const QImage& img);
std::string JpegBytes(const QImage& img, int quality = 90);
// An image of w x h: left half red, right half blue.
QImage TwoColourImage(int w, int h);
// A logo: coloured band with a dark frame and a circle.
QImage LogoImage(int w, int h);

// A job of `pages` business pages, `pagesPerDocument` per document: a
// letterhead form, about 40 lines of text with font changes, a table of
// rectangles, a shared logo and a Code 128 barcode on every page.
std::unique_ptr<TDruckJob> MakeBusinessJob(int pages, int pagesPerDocument = 3);

// The German sample text of the OCR check, one line per entry (code page 1252).
const std::vector<std::string>& GermanSampleLines();

}  // namespace kesp::test
