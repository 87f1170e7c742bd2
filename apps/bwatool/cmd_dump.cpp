// bwatool dump DATEI: the whole job as JSON (UTF-8) on stdout.
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/jobglobals.h"

namespace kesp::bwatool {

namespace {

// Writes the four rectangle keys into the object that is already open; it opens no object itself,
// so callers call it between BeginObject and EndObject, at the point in the key order where the
// rectangle should appear.
void Rect(JsonWriter& j, int l, int t, int w, int h) {
  j.Key("left"); j.Value(l);
  j.Key("top"); j.Value(t);
  j.Key("width"); j.Value(w);
  j.Key("height"); j.Value(h);
}

// A component without a picture still gets a "bytes" key, with the value 0, so readers never have
// to test whether the key exists.
long long Bytes(const TGraphic* g) { return g ? g->DataSize() : 0; }

// Colours as the record stores them (i32).
int Color(TColor c) { return static_cast<int32_t>(c); }

// "type" is always the first key and holds the raw type number; the fields that follow depend on
// Typ(), and each static_cast relies on Typ() matching the concrete class. A type without a case
// here gives an object that holds only "type".
void Component(JsonWriter& j, TPageComponent& c) {
  j.BeginObject();
  j.Key("type");
  j.Value(static_cast<int>(c.Typ()));
  switch (c.Typ()) {
    case kTypTextOut:
    case kTypTextOutFormated: {
      auto& t = static_cast<TTextOutComponent&>(c);
      j.Key("x"); j.Value(t.X());
      j.Key("y"); j.Value(t.Y());
      j.Key("text"); j.Ansi(t.Text());
      // Formatted text shares the case above through the fall-through, so it gets x, y and text
      // like plain text, and then adds width and align.
      if (c.Typ() == kTypTextOutFormated) {
        auto& f = static_cast<TTextOutComponentFormated&>(c);
        j.Key("width"); j.Value(f.Width());
        j.Key("align"); j.Value(static_cast<int>(f.Align()));
      }
      break;
    }
    case kTypFontHeight: {
      auto& t = static_cast<TTextFontHeight&>(c);
      j.Key("height"); j.Value(t.Height());
      j.Key("bold"); j.Value(static_cast<int>(t.Bold()));
      j.Key("italic"); j.Value(static_cast<int>(t.Italic()));
      j.Key("underline"); j.Value(static_cast<int>(t.Underline()));
      j.Key("color"); j.Value(Color(t.Color()));
      break;
    }
    case kTypFontName:
      j.Key("fontName");
      j.Ansi(static_cast<TTextFontName&>(c).FontName());
      break;
    case kTypBitmap: {
      auto& t = static_cast<TDrawBitmap&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("bytes"); j.Value(Bytes(t.Bitmap()));
      break;
    }
    case kTypJpeg: {
      auto& t = static_cast<TDrawJpeg&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("bytes"); j.Value(Bytes(t.Jpeg()));
      break;
    }
    case kTypMetafile: {
      auto& t = static_cast<TDrawMetafile&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      // the metafile as stored: compressed
      j.Key("bytes"); j.Value(static_cast<long long>(t.Metafile() ? t.StoredBytes().size() : 0));
      break;
    }
    case kTypGraphic: {
      auto& t = static_cast<TDrawGraphic&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("bytes"); j.Value(Bytes(t.Graphic()));
      // The class is an empty string when there is no graphic, so the "class" key is present in
      // every kTypGraphic object.
      j.Key("class"); j.Value(t.Graphic() ? t.Graphic()->ClassName() : "");
      break;
    }
    case kTypLinkBitmap: {
      auto& t = static_cast<TLinkDrawBitmap&>(c);
      // Here the key order differs from the other picture cases: bitmapPtr comes before the
      // rectangle. This type writes no "bytes" key.
      j.Key("bitmapPtr"); j.Value(t.BitmapPtr());
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      break;
    }
    case kTypExternalBitmap: {
      auto& t = static_cast<TLinkDrawExternalBitmap&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("baseKey"); j.Value(t.BaseKey());
      j.Key("subKeyForSave"); j.Value(t.SubKeyForSave());
      break;
    }
    case kTypSharpeRect: {
      auto& t = static_cast<TSharpeRect&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("color"); j.Value(Color(t.Color()));
      j.Key("transparent"); j.Value(t.Transparent());
      break;
    }
    case kTypLineRect: {
      auto& t = static_cast<TLineRect&>(c);
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("color"); j.Value(Color(t.Color()));
      j.Key("penStyle"); j.Value(static_cast<int>(t.PenStyle()));
      break;
    }
    case kTypRectangle: {
      auto& t = static_cast<TRectangle&>(c);
      j.Key("relativ"); j.Value(t.Relativ());
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("brushColor"); j.Value(Color(t.Brush().Color));
      j.Key("brushStyle"); j.Value(static_cast<int>(t.Brush().Style));
      j.Key("pens");
      j.BeginArray();
      // One object per pen, in the order Pens() returns them; a rectangle without pens gives an
      // empty array.
      for (const auto& p : t.Pens()) {
        j.BeginObject();
        j.Key("color"); j.Value(Color(p.Color));
        j.Key("width"); j.Value(static_cast<int>(p.Width));
        j.Key("style"); j.Value(static_cast<int>(p.Style));
        j.EndObject();
      }
      j.EndArray();
      j.Key("roundState"); j.Value(static_cast<int>(t.RoundState()));
      j.Key("roundx"); j.Value(static_cast<int>(t.RoundX()));
      j.Key("roundy"); j.Value(static_cast<int>(t.RoundY()));
      break;
    }
    case kTypBarCode: {
      auto& t = static_cast<TBarCodePrn&>(c);
      j.Key("barcodeType"); j.Value(t.BarCodeTyp());
      Rect(j, t.Left(), t.Top(), t.Width(), t.Height());
      j.Key("color"); j.Value(Color(t.Color()));
      j.Key("backColor"); j.Value(Color(t.BackColor()));
      j.Key("grad"); j.Value(t.Grad());
      j.Key("text"); j.Ansi(t.Text());
      j.Key("demoText"); j.Ansi(t.DemoText());
      j.Key("drawText"); j.Value(t.DrawText());
      j.Key("checkSum"); j.Value(t.CheckSum());
      j.Key("fontName"); j.Ansi(t.FontName());
      j.Key("fontSize"); j.Value(t.FontSize());
      break;
    }
    case kTypDataContainer: {
      auto& t = static_cast<TDataContainer&>(c);
      j.Key("name"); j.Ansi(t.Bezeichnung());
      j.Key("dataLength"); j.Value(static_cast<long long>(t.DataSize()));
      break;
    }
    default:
      break;
  }
  j.EndObject();
}

// Used for both the job's pages and its forms, so every field, the form fields included, appears
// in both arrays.
void Page(JsonWriter& j, TPage& p) {
  j.BeginObject();
  j.Key("seite"); j.Value(p.Seite());
  j.Key("documentSeite"); j.Value(p.DocumentSeite());
  j.Key("group"); j.Value(p.Group());
  j.Key("name"); j.Ansi(p.PageNameView());
  j.Key("formularNr"); j.Value(p.FormularNr());
  j.Key("formularDoPrint"); j.Value(p.FormularDoPrint());
  j.Key("isFormular"); j.Value(p.IsFormular());
  j.Key("trayName"); j.Ansi(p.PageBins().SEQUENZNAME);
  // The stored flag is Landscape, and "portrait" is its negation: a landscape page gives false.
  j.Key("portrait"); j.Value(!p.Landscape());
  j.Key("docWatermark"); j.Ansi(p.OwnDokumentWatermark());
  j.Key("pageWatermark"); j.Ansi(p.PageWatermark());
  j.Key("margins");
  j.BeginArray();
  // The margins are written as a bare array in the fixed order left, top, right, bottom; readers
  // have to index it in that same order.
  for (int v : {p.RandRect().left, p.RandRect().top, p.RandRect().right, p.RandRect().bottom}) j.Value(v);
  j.EndArray();
  j.Key("debitor"); j.Value(p.OwnDebitor());
  j.Key("datum"); j.Value(p.OwnDatum());
  j.Key("gesamtPages"); j.Value(p.OwnGesamtPages());
  j.Key("layers");
  j.BeginArray();
  for (int id : p.FormularLayer()) j.Value(id);
  j.EndArray();
  j.Key("paper");
  j.BeginObject();
  j.Key("format"); j.Value(p.PaperDimension().PaperFormat());
  j.Key("width"); j.Value(p.PaperDimension().PaperWidth());
  j.Key("height"); j.Value(p.PaperDimension().PaperHeight());
  j.EndObject();
  j.Key("components");
  j.BeginArray();
  // Components are written in the order Components() holds them, and each one goes through
  // Component.
  for (const auto& c : p.Components()) Component(j, *c);
  j.EndArray();
  j.EndObject();
}

}  // namespace

// The file is loaded first, and only then is LoadFileVersion read for the "version" key.
int RunDump(const TToolOptions& o) {
  const QStringList& args = o.files;
  TDruckJob job;
  LoadPrintFile(Arg(args, 0), job);
  const int version = LoadFileVersion();
  JsonWriter j;
  j.BeginObject();
  j.Key("version"); j.Value(version);
  j.Key("pages");
  j.BeginArray();
  for (const auto& p : job.PageItems()) Page(j, *p);
  j.EndArray();
  j.Key("forms");
  j.BeginArray();
  // Forms are written with the same Page writer as the pages.
  for (const auto& f : job.FormularList()) Page(j, *f);
  j.EndArray();
  j.Key("sharedPictures");
  j.BeginArray();
  // Shared pictures are listed only by class and size; their data is not written.
  for (const auto& g : job.ConstGraphicList()) {
    j.BeginObject();
    j.Key("class"); j.Value(g->ClassName());
    j.Key("bytes"); j.Value(static_cast<long long>(g->DataSize()));
    j.EndObject();
  }
  j.EndArray();
  j.Key("sequences");
  // "sequences" is null when the job has no sequence table, so consumers must handle both an
  // object and null.
  if (const auto* seq = job.PrinterDeviceSequenzes()) {
    j.BeginObject();
    j.Key("drivers");
    j.BeginArray();
    for (const auto& d : seq->PrintDriverList()) j.Ansi(d);
    j.EndArray();
    j.Key("bins");
    j.BeginArray();
    for (const auto& b : seq->PaperSourceList()) j.Ansi(b);
    j.EndArray();
    j.Key("entries");
    j.BeginArray();
    for (const auto& e : seq->EscObjects()) {
      j.BeginObject();
      j.Key("key"); j.Value(e.Key());
      j.Key("text"); j.Ansi(e.Value());
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  } else {
    j.Null();
  }
  j.EndObject();
  // fwrite with the explicit size writes the whole text, even past a zero byte, where a %s format
  // would stop.
  std::fwrite(j.Text().data(), 1, j.Text().size(), stdout);
  std::fputc('\n', stdout);
  return kExitOk;
}

}  // namespace kesp::bwatool
