#include "tests/hostile/hostile_files.h"

#include <cstring>
#include <memory>

#include "printjob/components_picture.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "render/emf/emf_records.h"
#include "render/emf/emf_writer.h"

namespace kesp::hostile {

namespace {

using namespace kesp::emf;

std::string Saved(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

// A job of one A4 page; the page is handed to fill.
template <typename F>
std::string OnePage(F fill) {
  TDruckJob job;
  job.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& v) { v = false; };
  TPage* p = job.NewPage(1, -1, "Feindlich", false);
  fill(job, *p);
  return Saved(job);
}

std::string Emf(const std::function<void(EmfWriter&)>& records, uint16_t handles = 8) {
  EmfWriter w;
  records(w);
  EmfHeaderFields h;
  h.bounds = QRect(0, 0, 1000, 1000);
  h.frame = QRect(0, 0, 10000, 10000);
  h.device = QSize(1000, 1000);
  h.millimeters = QSize(100, 100);
  h.micrometers = QSize(100000, 100000);
  h.handles = handles;
  const QByteArray b = w.Finish(h);
  return std::string(b.constData(), size_t(b.size()));
}

void AddMetafile(TPage& p, const std::string& emf) {
  auto mf = TMetafile::FromFileBytes(emf);
  auto* c = p.Add(std::make_unique<TDrawMetafile>());
  c->SetMetafile(mf.get());
  c->SetDim(100, 100, 1900, 1900);
}

// A path widened again and again: every widening multiplies its elements.
std::string EmfWiden() {
  return OnePage([](TDruckJob&, TPage& p) {
    AddMetafile(p, Emf([](EmfWriter& w) {
      RecordBuilder pen(EMR_CREATEPEN);
      pen.u32(1).u32(0).i32(40).i32(0).u32(0);
      w.Add(pen);
      RecordBuilder sel(EMR_SELECTOBJECT);
      sel.u32(1);
      w.Add(sel);
      RecordBuilder begin(EMR_BEGINPATH);
      w.Add(begin);
      RecordBuilder line(EMR_POLYLINE16);
      line.rectl(QRect(0, 0, 900, 900)).u32(4);
      line.u16(10).u16(10).u16(900).u16(100).u16(100).u16(900).u16(900).u16(900);
      w.Add(line);
      RecordBuilder end(EMR_ENDPATH);
      w.Add(end);
      for (int i = 0; i < 14; ++i) {
        RecordBuilder widen(EMR_WIDENPATH);
        w.Add(widen);
      }
      RecordBuilder stroke(EMR_STROKEPATH);
      stroke.rectl(QRect(0, 0, 1000, 1000));
      w.Add(stroke);
    }));
  });
}

// Forms whose layers name all earlier forms: drawn naively, each form
// doubles the work of the one before.
std::string FormsNested() {
  TDruckJob job;
  int last = -1;
  for (int k = 0; k < 40; ++k) {
    const int f = job.NewFormular(-1);
    TPage* form = job.Formular(f);
    form->Add(std::make_unique<TTextOutComponent>(form, 100 + k * 10, 100 + k * 50, "Formular"));
    for (int earlier = 0; earlier < k; ++earlier) form->AddFormularLayer(earlier);
    last = f;
  }
  TPage* p = job.NewPage(1, last, "Formulare", false);
  p->Add(std::make_unique<TTextOutComponent>(p, 200, 200, "Seite"));
  return Saved(job);
}

// A metafile record far larger inflated than stored.
std::string EmfInflate() {
  return OnePage([](TDruckJob&, TPage& p) {
    AddMetafile(p, Emf([](EmfWriter& w) {
      RecordBuilder comment(EMR_GDICOMMENT);
      const uint32_t n = 160u * 1024 * 1024;
      comment.u32(n);
      comment.bytes(QByteArray(qsizetype(n), '\0'));
      w.Add(comment);
    }));
  });
}

QByteArray Region(const std::vector<QRect>& rects) {
  RecordBuilder rg(0);
  rg.u32(32).u32(1).u32(uint32_t(rects.size())).u32(uint32_t(rects.size() * 16));
  rg.rectl(QRect(0, 0, 1000, 1000));
  for (const QRect& r : rects) rg.rectl(r);
  QByteArray b = rg.take();
  return b.mid(8);  // without the record header
}

// Clip regions of stripes across and along, combined by XOR: each
// combination multiplies the number of rectangles.
std::string EmfClip() {
  return OnePage([](TDruckJob&, TPage& p) {
    AddMetafile(p, Emf([](EmfWriter& w) {
      std::vector<QRect> across, along;
      for (int i = 0; i < 2000; ++i) {
        across.push_back(QRect(QPoint(0, 2 * i), QPoint(4000, 2 * i + 1)));
        along.push_back(QRect(QPoint(2 * i, 0), QPoint(2 * i + 1, 4000)));
      }
      for (int round = 0; round < 4; ++round) {
        for (const auto* stripes : {&across, &along}) {
          const QByteArray rg = Region(*stripes);
          RecordBuilder clip(EMR_EXTSELECTCLIPRGN);
          clip.u32(uint32_t(rg.size())).u32(round == 0 && stripes == &across ? 5 : 3);
          clip.bytes(rg);
          w.Add(clip);
        }
      }
      RecordBuilder rect(EMR_RECTANGLE);
      rect.rectl(QRect(0, 0, 1000, 1000));
      w.Add(rect);
    }));
  });
}

// A page of more one-byte chart records than a page may hold.
std::string PageComponents() {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "Diagramme", false);
  for (int i = 0; i < 12000; ++i) p->Add(std::make_unique<TDrawChart>());
  return Saved(job);
}

void PutU32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
void PutU16(std::string& s, size_t at, uint16_t v) { std::memcpy(s.data() + at, &v, 2); }

// A BMP file of RLE8 data: a few runs for a large bitmap.
std::string RleBmp(int width, int height, int runs) {
  std::string bits;
  for (int i = 0; i < runs; ++i) bits += std::string("\xFF\x01", 2);
  bits += std::string("\x00\x01", 2);  // end of bitmap
  const uint32_t palette = 2 * 4;
  const uint32_t off = 14 + 40 + palette;
  std::string f(off, '\0');
  f[0] = 'B';
  f[1] = 'M';
  PutU32(f, 2, uint32_t(off + bits.size()));
  PutU32(f, 10, off);
  PutU32(f, 14, 40);
  PutU32(f, 18, uint32_t(width));
  PutU32(f, 22, uint32_t(height));
  PutU16(f, 26, 1);
  PutU16(f, 28, 8);
  PutU32(f, 30, 1);  // BI_RLE8
  PutU32(f, 34, uint32_t(bits.size()));
  PutU32(f, 46, 2);
  PutU32(f, 14 + 40 + 4, 0x00FFFFFF);
  return f + bits;
}

void AddBitmap(TPage& p, const std::string& bmp, int left, int top, int w, int h) {
  auto b = TBitmap::FromFileBytes(bmp);
  auto* c = p.Add(std::make_unique<TDrawBitmap>());
  c->SetBitmap(b.get());
  c->SetDim(left, top, w, h);
}

// One RLE bitmap of a few hundred bytes for millions of pixels.
std::string RleBitmap() {
  return OnePage([](TDruckJob&, TPage& p) { AddBitmap(p, RleBmp(16000, 16000, 40), 100, 100, 1900, 2700); });
}

// A long thin RLE bitmap of about a kilobyte in a rectangle far larger than
// the page: shrinking it to the rectangle must not enlarge its short side.
std::string RleStretched() {
  return OnePage([](TDruckJob&, TPage& p) { AddBitmap(p, RleBmp(65000, 30, 500), 0, 0, 34000, 34000); });
}

// Two hundred small bitmaps, each decoding to megabytes that the picture
// cache would keep.
std::string ManyBitmaps() {
  return OnePage([](TDruckJob&, TPage& p) {
    for (int i = 0; i < 200; ++i) AddBitmap(p, RleBmp(3600, 2000 + i, 2000), 100 + i * 5, 100, 400, 400);
  });
}

// A DIB in a metafile record whose few bits are padded to its full height.
std::string EmfDibPadded() {
  return OnePage([](TDruckJob&, TPage& p) {
    AddMetafile(p, Emf([](EmfWriter& w) {
      const int width = 4, height = 12000000;  // 48 million pixels of 32 bits
      RecordBuilder b(EMR_STRETCHDIBITS);
      b.rectl(QRect(0, 0, 1000, 1000));
      b.i32(0).i32(0).i32(0).i32(0).i32(width).i32(height);  // dest x, y; src x, y, w, h
      b.u32(80).u32(40 + 8).u32(80 + 48).u32(84);           // bmi offset/size, bits offset/size
      b.u32(0).u32(0x00CC0020);                               // DIB_RGB_COLORS, SRCCOPY
      b.i32(1000).i32(1000);                                  // dest w, h
      b.u32(40).i32(width).i32(height).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
      b.u32(0).u32(0x00FFFFFF);
      b.bytes(QByteArray(84, '\x55'));
      w.Add(b);
    }));
  });
}

// A paper of three by three metres.
std::string HugePaper() {
  return OnePage([](TDruckJob&, TPage& p) {
    p.PaperDimension().SetPaperWidth(30000);
    p.PaperDimension().SetPaperHeight(30000);
    p.Add(std::make_unique<TTextOutComponent>(&p, 1000, 1000, "Riesig"));
  });
}

// One text component of many megabytes.
std::string LongText() {
  return OnePage([](TDruckJob&, TPage& p) {
    p.Add(std::make_unique<TTextOutComponent>(&p, 100, 100, std::string(8u * 1024 * 1024, 'W')));
  });
}

// A job with more components than any archive holds: a container of the
// same stored body of a million one-byte components six times.
std::string ManyComponents() {
  TDruckJob job;
  for (int k = 0; k < 100; ++k) {
    TPage* p = job.NewPage(k + 1, -1, k == 0 ? "Viele" : "", false);
    for (int i = 0; i < 9990; ++i) p->Add(std::make_unique<TDrawChart>());
  }
  TMemoryStream body;
  job.SaveDocumentToStream(body, 1);  // the compressed body of the document
  const std::string stored(body.View());
  TMemoryStream c;
  c.WriteU8(5);
  c.WriteBuffer("QRMDJ", 5);
  c.WriteI32(19);
  c.WriteI32(6);
  for (int i = 0; i < 3; ++i) c.WriteI32(0);
  for (int i = 0; i < 6; ++i) {
    c.WriteI32(static_cast<int32_t>(stored.size()));
    c.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  }
  return std::string(c.View());
}

// A metafile of a million records.
std::string EmfRecords() {
  return OnePage([](TDruckJob&, TPage& p) {
    AddMetafile(p, Emf([](EmfWriter& w) {
      for (int i = 0; i < 1200000; ++i) {
        RecordBuilder r(EMR_MOVETOEX);
        r.i32(i % 1000).i32(i % 997);
        w.Add(r);
      }
    }));
  });
}

struct Row {
  const char* name;
  std::string (*make)();
};

const Row kRows[] = {
    {"emf_widen.bwa", EmfWiden},
    {"forms_nested.bwa", FormsNested},
    {"emf_inflate.bwa", EmfInflate},
    {"emf_clip.bwa", EmfClip},
    {"page_components.bwa", PageComponents},
    {"rle_bitmap.bwa", RleBitmap},
    {"rle_stretched.bwa", RleStretched},
    {"many_bitmaps.bwa", ManyBitmaps},
    {"emf_dib_padded.bwa", EmfDibPadded},
    {"huge_paper.bwa", HugePaper},
    {"long_text.bwa", LongText},
    {"many_components.bwa", ManyComponents},
    {"emf_records.bwa", EmfRecords},
};

}  // namespace

std::vector<std::string> HostileNames() {
  std::vector<std::string> r;
  for (const Row& row : kRows) r.push_back(row.name);
  return r;
}

HostileFile HostileByName(const std::string& name) {
  for (const Row& row : kRows)
    if (name == row.name) return {name, row.make()};
  return {name, {}};
}

}  // namespace kesp::hostile
