#pragma once
// Drawing of the picture and shape components on a canvas mapped in page
// units (their DrawToCanvas).
namespace kesp {

class TKCanvas;
class TDrawBitmap;
class TDrawJpeg;
class TDrawGraphic;
class TDrawMetafile;
class TLinkDrawBitmap;
class TLinkDrawExternalBitmap;
class TDrawChart;
class TSharpeRect;
class TLineRect;
class TRectangle;

void DrawBitmapComponent(TDrawBitmap& c, TKCanvas& canvas);
void DrawJpegComponent(TDrawJpeg& c, TKCanvas& canvas);
void DrawGraphicComponent(TDrawGraphic& c, TKCanvas& canvas);
// Keeps the metafile's aspect ratio in the box, anchored top-left.
void DrawMetafileComponent(TDrawMetafile& c, TKCanvas& canvas);
// A shared picture; a metafile keeps its aspect ratio fitted to the width.
void DrawLinkBitmapComponent(TLinkDrawBitmap& c, TKCanvas& canvas);
// An outside picture: looked up in the job's cache, fetched once through the
// job's ExternalGrafikEvent; a picture that cannot be had is an empty 10 x 10.
void DrawExternalBitmapComponent(TLinkDrawExternalBitmap& c, TKCanvas& canvas);
// The chart with its fixed content, painted into a Width x Height bitmap.
void DrawChartComponent(TDrawChart& c, TKCanvas& canvas);

void DrawSharpeRect(TSharpeRect& c, TKCanvas& canvas);
void DrawLineRect(TLineRect& c, TKCanvas& canvas);
void DrawRectangleComponent(TRectangle& c, TKCanvas& canvas);

}  // namespace kesp
