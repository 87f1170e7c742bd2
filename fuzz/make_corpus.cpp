// Writes the seed corpus of fuzz_load into the folder given as argument:
// small jobs of every component kind, forms, layers, sequences, several
// bodies, mostly as plain (uncompressed) bodies so that mutations reach the
// record structure, and the same bodies with the trailer of older versions.
#include <cstdio>
#include <cstring>
#include <string>

#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/zstream.h"

using namespace kesp;

namespace {

std::string gDir;

// Writes the bytes as one file named name in the folder taken from the command line; gDir must be
// set first.
void Put(const std::string& name, std::string_view bytes) {
  TMemoryStream(bytes).SaveToFile(gDir + "/" + name);
}

// Returns the document body without compression, so mutations of the corpus hit the record
// structure rather than a compressed stream. When DecompressStreamInPlace gives no stream back,
// the saved body itself is read, starting from its position 0.
std::string Plain(TDruckJob& job) {
  TMemoryStream body;
  job.SaveDocumentToStream(body, -1);  // compressed bare body of the current document
  auto inflated = DecompressStreamInPlace(body);
  TStream& p = inflated ? *inflated : body;
  p.SetPosition(0);
  std::string r(static_cast<size_t>(p.Size()), '\0');
  p.ReadBuffer(r.data(), p.Size());
  return r;
}

// Returns the job as SaveToStream writes it, unlike Plain, which returns only the current
// document's body.
std::string Saved(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

// Builds a container around the given bodies. It holds the byte 5, the five marker characters, the
// value 19, the body count and three zero words. Then each body follows, preceded by its byte
// length as a 32-bit value. For three bodies of 10, 20 and 30 bytes, 6 + 4 × 5 + 3 × 4 + 60 = 98
// bytes result.
std::string Container(const std::vector<std::string>& bodies) {
  TMemoryStream s;
  s.WriteU8(5);
  s.WriteBuffer("QRMDJ", 5);
  s.WriteI32(19);
  s.WriteI32(static_cast<int32_t>(bodies.size()));
  for (int i = 0; i < 3; ++i) s.WriteI32(0);
  for (const auto& b : bodies) {
    s.WriteI32(static_cast<int32_t>(b.size()));
    s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  }
  return std::string(s.View());
}

// A 108-byte metafile put together from 32-bit values at fixed offsets; all other bytes stay zero.
std::string TinyEmf() {
  std::string e(108, '\0');
  auto put = [&](size_t at, uint32_t v) { std::memcpy(e.data() + at, &v, 4); };
  put(0, 1); put(4, 88); put(32, 100); put(36, 50); put(40, 0x464D4520); put(48, 108);
  put(52, 2); put(72, 100); put(76, 100); put(80, 26); put(84, 26);
  put(88, 14); put(92, 20); put(100, 16); put(104, 20);
  return e;
}

// A small valid JPEG (8 x 8 grey) assembled from its segments.
std::string TinyJpeg() {
  // The segments are joined in file order: start of image, quantisation table, frame, the two
  // Huffman tables, scan header, then the scan data and the end of image.
  std::string j = "\xFF\xD8";
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');          // quantisation table
  j += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);  // 8 x 8, one component
  for (char cls : {'\x00', '\x10'}) {                                                // DC and AC table:
    j += std::string("\xFF\xC4\x00\x14", 4) + cls + '\x01' + std::string(15, '\0') + '\0';  // one code
  }
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j += std::string("\x3F\xFF\xD9", 3);  // DC 0, end of block; end of image
  return j;
}

// Puts one component of each kind on page p, so the seed has records of every reader. The link
// with index 0 relies on the shared picture that main adds before calling this.
void AllKinds(TDruckJob& job, TPage& p) {
  p.Add(std::make_unique<TTextOutComponent>(&p, 250, 300, "Rechnung \xDC"));
  p.Add(std::make_unique<TTextOutComponentFormated>(&p, 100, 400, "zentriert", 1500, 1));
  auto fh = std::make_unique<TTextFontHeight>();
  fh->SetHeight(45);
  fh->SetBold(1);
  p.Add(std::move(fh));
  p.Add(std::make_unique<TTextFontName>(&job))->SetFontName("Arial");
  auto bmp = TBitmap::CreateBlank(2, 2);
  auto* b = p.Add(std::make_unique<TDrawBitmap>());
  b->SetBitmap(bmp.get());
  b->SetDim(1, 2, 3, 4);
  auto* l = p.Add(std::make_unique<TLinkDrawBitmap>(&job));
  // Index 0 is the blank 1 × 1 picture that main adds with AddConstGraphic before AllKinds runs.
  l->SetBitmapPtr(0);
  auto* e = p.Add(std::make_unique<TLinkDrawExternalBitmap>());
  e->SetBaseKey(7);
  auto jpg = TJPEGImage::FromFileBytes(TinyJpeg());
  p.Add(std::make_unique<TDrawJpeg>())->SetJpeg(jpg.get());
  auto emf = TMetafile::FromFileBytes(TinyEmf());
  p.Add(std::make_unique<TDrawMetafile>())->SetMetafile(emf.get());
  p.Add(std::make_unique<TDrawGraphic>())->SetGraphic(emf.get());
  auto* sr = p.Add(std::make_unique<TSharpeRect>());
  sr->SetTransparent(true);
  p.Add(std::make_unique<TLineRect>())->SetPenStyle(psDot);
  p.Add(std::make_unique<TRectangle>())->SetRounding(1, 3, 4);
  p.Add(std::make_unique<TBarCodePrn>())->SetFontName("Courier New");
  p.Add(std::make_unique<TDrawChart>());
  auto* d = p.Add(std::make_unique<TDataContainer>());
  TMemoryStream data(std::string("abc"));
  d->SetDataStream(&data);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the target folder, is accepted; anything else prints the usage line and
  // exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: fuzz_make_corpus ORDNER\n");
    return 1;
  }
  gDir = argv[1];

  TDruckJob all;
  // The handler sets its flag to false on every call.
  all.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& v) { v = false; };
  all.AddConstGraphic(*TBitmap::CreateBlank(1, 1));
  TPage* p = all.NewPage(1, -1, "Alles", false);
  AllKinds(all, *p);
  Put("all_kinds.bwa", Saved(all));
  std::string allPlain = Plain(all);
  Put("all_kinds_plain.bin", allPlain);

  TDruckJob forms;
  // Form f0 has no parent (-1). Form f1 is a child of f0 and is switched off for printing, so both
  // kinds of form record appear.
  int f0 = forms.NewFormular(-1);
  forms.Formular(f0)->Add(std::make_unique<TTextOutComponent>(forms.Formular(f0), 1, 1, "F"));
  int f1 = forms.NewFormular(f0);
  forms.Formular(f1)->SetFormularDoPrint(false);
  forms.EnsurePrinterDeviceSequenzes().Add("HP", "Schacht 1", "#027&l1H");
  // Three pages. Page 1 uses form f1, carries the name "Brief" and gets its own debtor, date,
  // watermark and landscape orientation. Pages 2 and 3 have no form and no name. Every page gets
  // the bin sequence "Schacht 1", the form layer f0, a watermark and a paper width.
  for (int k = 1; k <= 3; ++k) {
    TPage* q = forms.NewPage(k, k == 1 ? f1 : -1, k == 1 ? "Brief" : "", false);
    q->PageBins().SEQUENZNAME = "Schacht 1";
    q->AddFormularLayer(f0);
    q->SetPageWatermark("W");
    q->PaperDimension().SetPaperWidth(2000);
    q->Add(std::make_unique<TTextOutComponent>(q, 1, k, "Zeile"));
    if (k == 1) {
      q->SetOwnDebitor(42);
      q->SetOwnDatum(45000);
      q->SetOwnDokumentWatermark("KOPIE");
      q->SetOrientation(TPrinterOrientation::poLandscape);
    }
  }
  std::string formsPlain = Plain(forms);
  Put("forms_plain.bin", formsPlain);
  Put("forms.bwa", Saved(forms));

  TDruckJob texts;
  // Internal page numbers 1 and 2 repeat three times, the first page of each pair named "Dok",
  // giving three two-page documents whose text differs by d.
  for (int d = 1; d <= 3; ++d)
    for (int k = 1; k <= 2; ++k) {
      TPage* q = texts.NewPage(k, -1, k == 1 ? "Dok" : "", false);
      q->Add(std::make_unique<TTextFontHeight>())->SetHeight(30);
      q->Add(std::make_unique<TTextOutComponent>(q, 250, 300, "Text " + std::to_string(d)));
    }
  // Plain saves only the current document, so the page chosen here decides which body goes into
  // the container.
  texts.SetSeite(1);
  std::string textPlain = Plain(texts);
  Put("container_plain_bodies.bwa", Container({textPlain, formsPlain, allPlain}));

  // The same layouts under the trailers of older and newer versions.
  for (int v : {1, 2, 5, 6, 7, 9, 10, 12, 18, 20}) {
    // Variants of the forms body. For v 1 the last 15 bytes are cut off. For any other v the last
    // four bytes are overwritten with v in native byte order, e.g. v 12 gives the last four bytes
    // 0C 00 00 00 on a little-endian machine.
    std::string b = formsPlain;
    if (v == 1) b.resize(b.size() - 15);
    else std::memcpy(b.data() + b.size() - 4, &v, 4);
    Put("forms_v" + std::to_string(v) + ".bin", b);
  }
  std::printf("Korpus geschrieben nach %s\n", gDir.c_str());
  return 0;
}
