/*
 * Builds, wraps and inspects print job bytes for the tests. BodyWriter appends a plain body to its
 * public TMemoryStream in a fixed order: pictures, forms, optional device sequences, pages, then
 * Finish. Forms, Sequences, Page and Finish each write any missing earlier section first, so a
 * test may start with Page or Finish and still get empty picture and form sections. Record lengths
 * are written as zero placeholders and later back-patched with the absolute end position.
 * Container wraps finished bodies in a header and PlainBodyOf unwraps and inflates its first body
 * again. Describe and DescribePage turn components into strings so a reloaded job can be compared
 * with the one that was built.
 */
#pragma once
// Helpers of the print job tests: fixtures, a body writer that writes the
// layout of any body version, and small job builders.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "printjob/zstream.h"

namespace kesp::test {

// Reads the whole fixture in binary mode from KESP_TESTDATA_DIR/printjob; when the file cannot be
// opened, no bytes are inserted and the result is an empty string.
inline std::string Fixture(const std::string& name) {
  std::ifstream f(std::string(KESP_TESTDATA_DIR) + "/printjob/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Stores v little-endian, lowest byte first, at byte offset at; s.at throws std::out_of_range if
// the four bytes do not fit, so the string must already have its final size. Example: 88 at offset
// 4 gives the bytes 58 00 00 00 at offsets 4 to 7.
inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An enhanced metafile: header record and EOF record; frame in 0.01 mm.
inline std::string MinimalEmf(int frameW = 4000, int frameH = 2000) {
  // 108 bytes: the 88-byte header and a 20-byte second record that starts exactly where the header
  // ends.
  std::string e(88 + 20, '\0');
  Put32(e, 0, 1);
  // The header size 88 is also the offset of the second record written at offset 88 below.
  Put32(e, 4, 88);
  Put32(e, 16, 151);  // bounds right, bottom (pixels)
  Put32(e, 20, 75);
  // The frame's left and top (bytes 24 to 31) stay zero, so these values alone set the frame's
  // width and height.
  Put32(e, 32, static_cast<uint32_t>(frameW));
  Put32(e, 36, static_cast<uint32_t>(frameH));
  Put32(e, 40, 0x464D4520);
  Put32(e, 44, 0x10000);
  // Total size 108 matches the buffer, and the count 2 on the next line matches the header plus
  // the trailing record.
  Put32(e, 48, static_cast<uint32_t>(e.size()));
  Put32(e, 52, 2);
  Put32(e, 72, 1920);
  Put32(e, 76, 1080);
  Put32(e, 80, 508);
  Put32(e, 84, 286);
  // The second record begins at 88 and declares size 20, so it ends exactly at byte 108.
  Put32(e, 88, 14);
  Put32(e, 92, 20);
  Put32(e, 100, 16);
  Put32(e, 104, 20);
  return e;
}

// Fields of a page record as a test writer writes them.
struct PageSpec {
  // -1 stands for a page without a form; it is written as the record's second field.
  int formNr = -1;
  bool isForm = false;
  // Written only for form records, and only from version 5 on.
  bool formDoPrint = true;
  std::string tray;
  bool portrait = true;
  // False drops the orientation byte from the record entirely, whatever the body version.
  bool writePortrait = true;
  std::string docWatermark;
  TRect margins{111, 222, 333, 444};
  // Page() overwrites this from documentSeite, so only records written through PageRecord directly
  // keep a value set here.
  bool firstDocumentPage = false;
  // Debitor and datum are written only for non-form first pages of a document, from version 9 on.
  int debitor = -1;
  int datum = -1;
  // Its count is written as a single byte ahead of the int32 ids, from version 12 on.
  std::vector<int> storedLayers;  // in stored order
  std::string pageWatermark;
  // Format 9 is written alone; any other format is followed by paperWidth and paperHeight (version
  // 19 and later).
  int paperFormat = 9;
  int paperWidth = 2100, paperHeight = 2970;
  // Called after the record header has been patched and before the closing 255 byte.
  std::function<void(TStream&)> components;  // component records (with type codes)
};

// Writes a plain body in the layout of one version (1: no trailer).
class BodyWriter {
 public:
  // Reserves the int32 at position 0 for the form section offset; Forms later overwrites it.
  explicit BodyWriter(int version) : fVersion(version) {
    s.WriteI32(0);  // form section offset
  }
  int Version() const { return fVersion; }

  // Shared pictures as picture records (class name, bytes).
  void Pictures(const std::vector<std::pair<std::string, std::string>>& pics) {
    // Each picture record is a placeholder for its end position, the class name, the byte count
    // and the bytes; Patch turns the placeholder into the stream position just past the record.
    s.WriteI32(static_cast<int32_t>(pics.size()));
    for (const auto& [cls, bytes] : pics) {
      int64_t at = s.Position();
      s.WriteI32(0);
      s.WriteString(cls);
      s.WriteI32(static_cast<int32_t>(bytes.size()));
      s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      Patch(at);
    }
    // Keeps Forms from writing a second, empty picture section.
    picturesDone = true;
  }

  void Forms(const std::vector<PageSpec>& forms) {
    // An empty picture section is written first when none exists, so the section order always
    // holds.
    if (!picturesDone) Pictures({});
    // Back-patches the offset reserved by the constructor with where the form section starts, then
    // returns there to append.
    int64_t formSection = s.Position();
    s.SetPosition(0);
    s.WriteI32(static_cast<int32_t>(formSection));
    s.SetPosition(formSection);
    s.WriteI32(static_cast<int32_t>(forms.size()));
    // Each spec is copied, so forcing isForm never alters the caller's vector; as forms, the
    // records may get the formDoPrint byte and never get debitor and datum.
    for (auto f : forms) {
      f.isForm = true;
      PageRecord(f);
    }
    formsDone = true;
  }

  void Sequences(const TPrinterDeviceSequenzes& seq) {
    // Ensures pictures and forms exist first; the table lands between the forms and the first
    // page, so Sequences must be called before any Page.
    if (!formsDone) Forms({});
    seq.SaveToStream(s);
  }

  // The page number, document page number, length-prefixed name and a zero byte precede the page
  // record; spec is taken by value so the firstDocumentPage override stays local.
  void Page(int seite, int documentSeite, const std::string& name, PageSpec spec) {
    if (!formsDone) Forms({});
    s.WriteI32(seite);
    s.WriteI32(documentSeite);
    s.WriteI32(static_cast<int32_t>(name.size()));
    s.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
    s.WriteU8(0);
    // Document page 1 marks the first page of a document, which decides whether debitor and datum
    // are written.
    spec.firstDocumentPage = documentSeite == 1;
    PageRecord(spec);
  }

  void PageRecord(const PageSpec& p) {
    // Placeholder for the position where the record header ends.
    int64_t at = s.Position();
    s.WriteI32(0);
    s.WriteI32(p.formNr);
    // Each field from here on exists only from a given body version on, so one spec gives the
    // layout of any version; e.g. version 8 writes formNr, formDoPrint for forms, orientation,
    // docWatermark and four margins, but no tray, layers, page watermark or paper format.
    if (p.isForm && fVersion >= 5) s.WriteU8(p.formDoPrint ? 1 : 0);
    if (fVersion >= 10) s.WriteString(p.tray);
    if (p.writePortrait) s.WriteU8(p.portrait ? 1 : 0);
    if (fVersion >= 6) s.WriteString(p.docWatermark);
    if (fVersion >= 8) {
      s.WriteI32(p.margins.left);
      s.WriteI32(p.margins.top);
      s.WriteI32(p.margins.right);
      s.WriteI32(p.margins.bottom);
    }
    if (fVersion >= 9 && !p.isForm && p.firstDocumentPage) {
      s.WriteI32(p.debitor);
      s.WriteI32(p.datum);
    }
    if (fVersion >= 12) {
      s.WriteU8(static_cast<uint8_t>(p.storedLayers.size()));
      for (int id : p.storedLayers) s.WriteI32(id);
    }
    if (fVersion >= 18) s.WriteString(p.pageWatermark);
    if (fVersion >= 19) {
      s.WriteI32(p.paperFormat);
      if (p.paperFormat != 9) {
        s.WriteI32(p.paperWidth);
        s.WriteI32(p.paperHeight);
      }
    }
    // The patched value is the position after the header and before the components, so it points
    // at the first component record.
    Patch(at);
    if (p.components) p.components(s);
    // 255 closes the component list of this record.
    s.WriteU8(255);
  }

  // Terminator, filler and trailer; compressed unless plain.
  std::string Finish(bool compress = true, int filler = 0) {
    // Even a job with no pages gets its picture and form sections before the terminator.
    if (!formsDone) Forms({});
    // -1 sits where the next page number would be and ends the page list; filler zero bytes follow
    // it, ahead of the trailer.
    s.WriteI32(-1);
    for (int i = 0; i < filler; ++i) s.WriteU8(0);
    // From version 2 on the trailer is the length byte 10, the 10-character tag and the version as
    // int32.
    if (fVersion > 1) {
      s.WriteU8(10);
      s.WriteBuffer("DRUCKMODUL", 10);
      s.WriteI32(fVersion);
    }
    // The whole plain body, trailer included, is what gets compressed.
    std::string plain(s.View());
    return compress ? ZCompress(plain) : plain;
  }

  // Public so a test can append or overwrite raw bytes between the writer's steps.
  TMemoryStream s;

 private:
  // Writes the current end position as an absolute int32 at offset at, then restores the position
  // so writing continues at the end.
  void Patch(int64_t at) {
    int64_t end = s.Position();
    s.SetPosition(at);
    s.WriteI32(static_cast<int32_t>(end));
    s.SetPosition(end);
  }
  int fVersion;
  bool picturesDone = false;
  bool formsDone = false;
};

// A container of stored bodies.
inline std::string Container(const std::vector<std::string>& bodies, int headerVersion = 19) {
  // Header: length byte 5 and a 5-character tag, the header version, the body count and three zero
  // int32 fields, 1 + 5 + 4 + 4 + 12 = 26 bytes; each body then follows as an int32 length and its
  // bytes.
  TMemoryStream s;
  s.WriteU8(5);
  s.WriteBuffer("QRMDJ", 5);
  s.WriteI32(headerVersion);
  s.WriteI32(static_cast<int32_t>(bodies.size()));
  for (int i = 0; i < 3; ++i) s.WriteI32(0);
  for (const auto& b : bodies) {
    s.WriteI32(static_cast<int32_t>(b.size()));
    s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  }
  return std::string(s.View());
}

inline std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes);
}

// Loads bytes into a fresh job.
inline void Load(TDruckJob& job, const std::string& bytes, bool append = false) {
  job.LoadFromStream(StreamOf(bytes), append);
}

inline std::string SaveJob(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

// The plain body of a container with one body.
inline std::string PlainBodyOf(const std::string& container) {
  // The first body's length sits at offset 26, right after the 26-byte header; memcpy reads it in
  // host byte order, and only this first body is taken, so the helper suits containers holding one
  // body.
  int32_t len;
  std::memcpy(&len, container.data() + 26, 4);
  // The body itself starts at 26 + 4 = 30.
  TMemoryStream body(container.substr(30, static_cast<size_t>(len)));
  auto inflated = DecompressStreamInPlace(body);
  // When DecompressStreamInPlace returns no stream, the body is read as it is.
  TStream& plain = inflated ? *inflated : body;
  // Rewinds before copying every byte of the chosen stream.
  plain.SetPosition(0);
  std::string r(static_cast<size_t>(plain.Size()), '\0');
  plain.ReadBuffer(r.data(), plain.Size());
  return r;
}

// Adds documents: pagesPerDocument[i] pages each, every page with one text.
inline void BuildDocuments(TDruckJob& job, const std::vector<int>& pagesPerDocument) {
  int doc = 0;
  for (int n : pagesPerDocument) {
    ++doc;
    for (int k = 1; k <= n; ++k) {
      // Page numbers restart at 1 in each document and only its first page is named, so {2, 3}
      // gives pages 1, 2, 1, 2, 3 with the names "Dokument 1" and "Dokument 2".
      TPage* p = job.NewPage(k, -1, k == 1 ? "Dokument " + std::to_string(doc) : "", false);
      // Each text names its document and page, so pages stay distinguishable after saving, loading
      // or reordering.
      p->Add(std::make_unique<TTextOutComponent>(
          p, 250, 300, "Dok " + std::to_string(doc) + " Seite " + std::to_string(k)));
    }
  }
}

// All fields of a component as text, for comparing.
inline std::string Describe(TPageComponent& c) {
  // The type code and a colon come first, then the fields of that type; a type without a case
  // below adds nothing after the colon.
  std::ostringstream o;
  o << int(c.Typ()) << ":";
  auto rect = [&](int l, int t, int w, int h) { o << l << "," << t << "," << w << "," << h << ";"; };
  auto pic = [&](const TGraphic* g) {
    // Pictures are reduced to class name, size and a hash of their bytes; a missing picture gives
    // "nopic;".
    if (g) o << g->ClassName() << "#" << g->DataSize() << "/" << std::hash<std::string>()(g->Data()) << ";";
    else o << "nopic;";
  };
  switch (c.Typ()) {
    case kTypTextOut: {
      auto& t = static_cast<TTextOutComponent&>(c);
      o << t.X() << "," << t.Y() << ",[" << t.Text() << "]";
      break;
    }
    case kTypTextOutFormated: {
      auto& t = static_cast<TTextOutComponentFormated&>(c);
      o << t.X() << "," << t.Y() << ",[" << t.Text() << "]," << t.Width() << "," << int(t.Align());
      break;
    }
    case kTypFontHeight: {
      auto& t = static_cast<TTextFontHeight&>(c);
      o << t.Height() << "," << int(t.Bold()) << int(t.Italic()) << int(t.Underline()) << "," << t.Color();
      break;
    }
    case kTypFontName: o << "[" << static_cast<TTextFontName&>(c).FontName() << "]"; break;
    case kTypBitmap: {
      auto& t = static_cast<TDrawBitmap&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      pic(t.Bitmap());
      break;
    }
    case kTypLinkBitmap: {
      auto& t = static_cast<TLinkDrawBitmap&>(c);
      // The link value itself is printed, not the graphic it refers to.
      o << t.BitmapPtr() << ";";
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      break;
    }
    case kTypExternalBitmap: {
      auto& t = static_cast<TLinkDrawExternalBitmap&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      o << t.BaseKey() << "," << t.SubKeyForSave();
      break;
    }
    case kTypJpeg: {
      auto& t = static_cast<TDrawJpeg&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      pic(t.Jpeg());
      break;
    }
    case kTypMetafile: {
      auto& t = static_cast<TDrawMetafile&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      pic(t.Metafile());
      break;
    }
    case kTypGraphic: {
      auto& t = static_cast<TDrawGraphic&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      pic(t.Graphic());
      break;
    }
    case kTypSharpeRect: {
      auto& t = static_cast<TSharpeRect&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      o << t.Color() << "," << t.Transparent();
      break;
    }
    case kTypLineRect: {
      auto& t = static_cast<TLineRect&>(c);
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      o << t.Color() << "," << int(t.PenStyle());
      break;
    }
    case kTypRectangle: {
      auto& t = static_cast<TRectangle&>(c);
      o << t.Relativ() << ";";
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      o << t.Brush().Color << "," << int(t.Brush().Style) << ";";
      for (const auto& p : t.Pens()) o << p.Color << "/" << int(p.Width) << "/" << int(p.Style) << ";";
      o << int(t.RoundState()) << "," << t.RoundX() << "," << t.RoundY();
      break;
    }
    case kTypBarCode: {
      auto& t = static_cast<TBarCodePrn&>(c);
      o << t.BarCodeTyp() << ";";
      rect(t.Left(), t.Top(), t.Width(), t.Height());
      o << t.Color() << "," << t.BackColor() << "," << t.Grad() << ",[" << t.Text() << "],["
        << t.DemoText() << "]," << t.DrawText() << t.CheckSum() << ",[" << t.FontName() << "],"
        << t.FontSize();
      break;
    }
    // Chart components add nothing after the type code.
    case kTypChart: break;
    case kTypDataContainer: {
      auto& t = static_cast<TDataContainer&>(c);
      o << "[" << t.Bezeichnung() << "]," << t.DataSize();
      // When a stream exists, its bytes are appended as raw text, including any zero byte.
      if (auto* d = t.DataStream()) o << "," << std::string(d->View());
      break;
    }
  }
  return o.str();
}

inline std::vector<std::string> DescribePage(TPage& p) {
  std::vector<std::string> r;
  // One string per component, in the page's component order.
  for (const auto& c : p.Components()) r.push_back(Describe(*c));
  return r;
}

// A page holding every component kind with values other than the defaults.
inline void AddAllKinds(TDruckJob& job, TPage& p) {
  // The literal is split after \xDC because a hex escape would otherwise also consume the
  // following b, which is a hex digit.
  p.Add(std::make_unique<TTextOutComponent>(&p, 250, 300, "Rechnung Nr. 4711 \xDC" "berweisung"));
  // The leading and trailing spaces, like those of the font name below, check that whitespace
  // survives a round trip.
  p.Add(std::make_unique<TTextOutComponentFormated>(&p, 100, 400, "  zentriert  ", 1500, 1));
  auto fh = std::make_unique<TTextFontHeight>();
  fh->SetHeight(45);
  fh->SetBold(1);
  fh->SetItalic(0);
  fh->SetColor(0x0000FF);
  p.Add(std::move(fh));
  auto fn = std::make_unique<TTextFontName>(&job);
  fn->SetFontName(" Arial ");
  p.Add(std::move(fn));
  auto bmp = std::make_unique<TDrawBitmap>();
  auto b = TBitmap::FromFileBytes(Fixture("logo24.bmp"));
  bmp->SetBitmap(b.get());
  bmp->SetDim(10, 20, 300, 150);
  p.Add(std::move(bmp));
  // The link below is set to 0 after exactly one shared graphic has been added to the job.
  job.AddConstGraphic(*TJPEGImage::FromFileBytes(Fixture("logo.jpg")));
  auto link = std::make_unique<TLinkDrawBitmap>(&job);
  link->SetBitmapPtr(0);
  link->SetDim(1500, 50, 400, 200);
  p.Add(std::move(link));
  auto ext = std::make_unique<TLinkDrawExternalBitmap>();
  ext->SetDim(5, 6, 7, 8);
  ext->SetBaseKey(77);
  ext->SetSubKeyForSave(3);
  p.Add(std::move(ext));
  auto jpg = std::make_unique<TDrawJpeg>();
  auto j = TJPEGImage::FromFileBytes(Fixture("logo.jpg"));
  jpg->SetJpeg(j.get());
  jpg->SetDim(100, 1000, 640, 320);
  p.Add(std::move(jpg));
  auto emf = std::make_unique<TDrawMetafile>();
  auto m = TMetafile::FromFileBytes(Fixture("box.emf"));
  emf->SetMetafile(m.get());
  emf->SetDim(100, 1500, 400, 200);
  p.Add(std::move(emf));
  auto gr = std::make_unique<TDrawGraphic>();
  auto g = TJPEGImage::FromFileBytes(Fixture("gray.jpg"));
  gr->SetGraphic(g.get());
  gr->SetDim(1, 2, 3, 4);
  p.Add(std::move(gr));
  auto sr = std::make_unique<TSharpeRect>();
  // A height of 3 here and 0 for the line rectangle give flat shapes whose sizes still have to
  // survive.
  sr->SetDim(250, 700, 1600, 3);
  sr->SetColor(0x123456);
  p.Add(std::move(sr));
  auto lr = std::make_unique<TLineRect>();
  lr->SetDim(250, 800, 1600, 0);
  lr->SetColor(0x654321);
  lr->SetPenStyle(psDashDot);
  p.Add(std::move(lr));
  auto rc = std::make_unique<TRectangle>();
  rc->SetRelativ(false);
  rc->SetDim(200, 900, 1000, 300);
  rc->Brush().Color = 0xEEEEEE;
  rc->Brush().Style = bsSolid;
  // Each of the four pens differs in every field: i + 1, 0x10 * (i + 1) and style i, so a swapped
  // or lost pen shows up in Describe.
  for (int i = 0; i < 4; ++i) rc->Pens()[i] = {static_cast<uint8_t>(i + 1), static_cast<TColor>(0x10 * (i + 1)), static_cast<TPenStyle>(i)};
  rc->SetRounding(1, 30, 40);
  p.Add(std::move(rc));
  auto bc = std::make_unique<TBarCodePrn>();
  bc->SetBarCodeTyp(12);
  bc->SetDim(300, 2500, 800, 150);
  bc->SetColor(0x000001);
  bc->SetBackColor(0xFFFFFF);
  bc->SetGrad(90.5);
  bc->SetText("4006381333931");
  bc->SetDemoText("demo");
  bc->SetDrawText(false);
  bc->SetCheckSum(true);
  bc->SetFontName("Courier New");
  bc->SetFontSize(8);
  p.Add(std::move(bc));
  auto ch = std::make_unique<TDrawChart>();
  p.Add(std::move(ch));
  auto dc = std::make_unique<TDataContainer>();
  dc->SetBezeichnung("Daten");
  TMemoryStream data(std::string("abc\0def", 7));
  // The source is left at position 3 and the check after SetDataStream requires that position to
  // be unchanged.
  data.SetPosition(3);
  dc->SetDataStream(&data);
  EXPECT_EQ(data.Position(), 3);
  p.Add(std::move(dc));
}


// Resets the process-wide values the loader changes.
struct GlobalsGuard {
  // The default margin rect is set on construction and again on destruction; destruction also
  // restores the load file version to MaxFileVersion, so a test that loads an old body does not
  // pass its version on to later tests.
  GlobalsGuard() { SetCurrentRandRect(kDefaultRandRect); }
  ~GlobalsGuard() {
    SetCurrentRandRect(kDefaultRandRect);
    SetLoadFileVersion(MaxFileVersion);
  }
};

}  // namespace kesp::test
