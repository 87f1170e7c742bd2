// Damaged metafiles never crash, loop or allocate absurdly: a table of
// damages applied to every fixture, random mutations, and hand-built bombs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QtEndian>
#include <random>

#include "emf_fuzz_entry.h"
#include "emf_test_util.h"
#include "render/emf/emf_player.h"
#include "render/emf/emf_reader.h"
#include "render/emf/emf_records.h"

namespace kesp {
namespace {

using namespace emf;

// Fixtures from the test data directory; every damage below is applied to each of them.
const char* const kFixtureNames[] = {"shapes.emf", "text.emf", "bitmap.emf", "clip.emf"};

// Runs the full fuzz step, so every damaged copy goes through header reading, sizing and playback.
void Play(const QByteArray& emf) {
  emftest::FuzzEmf(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size()));
}

// Writes only when all four bytes fit, so a damage aimed past the end of a short buffer changes
// nothing.
void Put32(QByteArray& b, qsizetype off, uint32_t v) {
  if (off + 4 <= b.size()) qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(b.data()) + off);
}

// Gathers the offset the iterator reports for each record it yields. The tests treat it as the
// record start, with the size word at +4.
std::vector<qsizetype> RecordOffsets(const QByteArray& emf) {
  std::vector<qsizetype> offs;
  RecordIterator it(emf);
  uint32_t type;
  RecordView r;
  while (it.Next(type, r)) offs.push_back(it.offset());
  return offs;
}

TEST(Robustness, NotAMetafile) {
  const QByteArray good = emftest::LoadFixture(QStringLiteral("shapes.emf"));
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
  };
  const std::vector<Case> cases = {
      {"empty", [](QByteArray& b) { b.clear(); }},
      {"signature", [](QByteArray& b) { b[40] = 'X'; }},
      {"first record type", [](QByteArray& b) { Put32(b, 0, EMR_EOF); }},
      {"header size zero", [](QByteArray& b) { Put32(b, 4, 0); }},
      {"header size past the end", [](QByteArray& b) { Put32(b, 4, 0xFFFFFFF0); }},
      {"header size unaligned", [](QByteArray& b) { Put32(b, 4, 107); }},
      {"header cut", [](QByteArray& b) { b.truncate(60); }},
      {"frame and bounds empty", [](QByteArray& b) {
         // Offsets 8..39 hold the bounds and the frame. All are zeroed, then the bounds' right and
         // bottom are set to -1.
         for (int off = 8; off < 40; off += 4) Put32(b, off, 0);
         Put32(b, 16, 0xFFFFFFFF);  // bounds 0,0,-1,-1: nothing drawn
         Put32(b, 20, 0xFFFFFFFF);
       }},
  };
  for (const Case& c : cases) {
    QByteArray b = good;
    c.damage(b);
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    // Every damage here must make Play refuse the data rather than draw.
    EXPECT_FALSE(EmfPlayer::Play(p, QRectF(0, 0, 10, 10), b)) << c.name;
  }
}

TEST(Robustness, RecordDamagesOfEveryFixture) {
  for (const char* name : kFixtureNames) {
    const QByteArray good = emftest::LoadFixture(QString::fromLatin1(name));
    ASSERT_FALSE(good.isEmpty());
    // Cut at many lengths.
    for (qsizetype len = 0; len < good.size(); len += 5) Play(good.left(len));
    // Every record's size and first fields damaged in several ways.
    for (qsizetype off : RecordOffsets(good)) {
      // 0, 1, 7 and 9 are under the 8-byte record header or not a multiple of 4. The two large
      // sizes run far past the data.
      for (uint32_t size : {0u, 1u, 7u, 9u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        QByteArray b = good;
        Put32(b, off + 4, size);
        Play(b);
      }
      for (uint32_t value : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu}) {
        // Overwrites each of the first ten words after the record header with zero, sign-edge
        // values, all ones and 0xFFFF.
        for (qsizetype field = 8; field < 48; field += 4) {
          QByteArray b = good;
          Put32(b, off + field, value);
          Play(b);
        }
      }
    }
    // The stated total size larger and smaller than the data.
    for (uint32_t bytes : {0u, 108u, 0x7FFFFFFFu}) {
      QByteArray b = good;
      // Offset 48 holds the header's total byte count. 0 and 108 are less than the data, and
      // 0x7FFFFFFF is far more.
      Put32(b, 48, bytes);
      Play(b);
    }
  }
  SUCCEED();
}

TEST(Robustness, RandomMutations) {
  // A fixed seed makes every run mutate the same bytes, so failures repeat.
  std::mt19937 rng(20240611);
  QElapsedTimer timer;
  timer.start();
  int plays = 0;
  for (const char* name : kFixtureNames) {
    const QByteArray good = emftest::LoadFixture(QString::fromLatin1(name));
    for (int i = 0; i < 400; ++i) {
      QByteArray b = good;
      const int flips = 1 + int(rng() % 8);
      for (int k = 0; k < flips; ++k) {
        // Only bytes from 108 onward change, which keeps the header's leading fixed fields intact.
        // Every fixture must be longer than 108 bytes, or the modulo divides by zero.
        const qsizetype pos = 108 + qsizetype(rng() % uint32_t(b.size() - 108));
        b[pos] = char(rng() & 0xFF);
      }
      Play(b);
      ++plays;
    }
  }
  std::printf("%d mutated metafiles played in %lld ms\n", plays, static_cast<long long>(timer.elapsed()));
}

// Hand-built metafiles that ask for much work or memory.
TEST(Robustness, Bombs) {
  auto rec = [](EmfWriter& w, uint32_t type, std::initializer_list<int32_t> f) {
    RecordBuilder b(type);
    for (int32_t v : f) b.i32(v);
    w.Add(b);
  };
  struct Bomb {
    const char* name;
    std::function<void(EmfWriter&)> records;
  };
  const std::vector<Bomb> bombs = {
      {"many SAVEDC", [&](EmfWriter& w) { for (int i = 0; i < 200000; ++i) rec(w, EMR_SAVEDC, {}); }},
      {"restore beyond the stack", [&](EmfWriter& w) { rec(w, EMR_RESTOREDC, {-1000}); rec(w, EMR_RESTOREDC, {INT32_MIN}); rec(w, EMR_RESTOREDC, {5}); }},
      {"polygon count beyond the record", [&](EmfWriter& w) { rec(w, EMR_POLYGON, {0, 0, 10, 10, 0x7FFFFFFF, 1, 1, 5, 5}); }},
      {"polypolygon counts beyond the record", [&](EmfWriter& w) { rec(w, EMR_POLYPOLYGON16, {0, 0, 10, 10, 0x7FFFFFFF, 0x7FFFFFFF, 3}); }},
      {"huge ellipse with dashed wide pen", [&](EmfWriter& w) {
         rec(w, EMR_CREATEPEN, {1, PS_DOT, 3, 0, 0});
         rec(w, EMR_SELECTOBJECT, {1});
         // A dotted pen 3 wide strokes an ellipse across the whole 32-bit range and then a
         // two-million-unit line, which asks for vast numbers of dashes.
         rec(w, EMR_ELLIPSE, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
         rec(w, EMR_MOVETOEX, {-1000000, 5});
         rec(w, EMR_LINETO, {1000000, 5});
       }},
      {"extreme mapping", [&](EmfWriter& w) {
         rec(w, EMR_SETMAPMODE, {MM_ANISOTROPIC});
         rec(w, EMR_SETWINDOWEXTEX, {1, 1});
         // A viewport of INT32_MAX over a window of 1 scales each unit by about two billion. The
         // second pair then shrinks x by the same factor.
         rec(w, EMR_SETVIEWPORTEXTEX, {INT32_MAX, INT32_MAX});
         rec(w, EMR_RECTANGLE, {0, 0, 1000, 1000});
         rec(w, EMR_SETVIEWPORTEXTEX, {1, 1});
         rec(w, EMR_SETWINDOWEXTEX, {INT32_MAX, 1});
         rec(w, EMR_RECTANGLE, {0, 0, 1000, 1000});
       }},
      {"degenerate world transform", [&](EmfWriter& w) {
         RecordBuilder b(EMR_SETWORLDTRANSFORM);
         // Scales and offsets near the float limit. The next record left-multiplies a transform
         // given as raw 32-bit patterns in place of floats.
         b.f32(1e30f).f32(1e30f).f32(1e30f).f32(-1e30f).f32(1e38f).f32(-1e38f);
         w.Add(b);
         rec(w, EMR_RECTANGLE, {0, 0, 10, 10});
         RecordBuilder n(EMR_MODIFYWORLDTRANSFORM);
         n.u32(0x7FC00000).u32(0x7FC00000).u32(0).u32(0).u32(0).u32(0).u32(MWT_LEFTMULTIPLY);
         w.Add(n);
         rec(w, EMR_RECTANGLE, {0, 0, 10, 10});
       }},
      {"giant font", [&](EmfWriter& w) {
         RecordBuilder f(EMR_EXTCREATEFONTINDIRECTW);
         // The height is INT32_MIN + 1, the width INT32_MAX, the escapement 3600 and the weight
         // 900.
         f.u32(1).i32(INT32_MIN + 1).i32(INT32_MAX).i32(3600).i32(0).i32(900).u32(0).u32(0);
         for (int i = 0; i < 32; ++i) f.u16(i < 5 ? u"Arial"[i] : 0);
         w.Add(f);
         rec(w, EMR_SELECTOBJECT, {1});
         RecordBuilder t(EMR_EXTTEXTOUTW);
         t.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(0).f32(0);
         t.i32(10).i32(50).u32(2).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(80);
         // Both dx advances are the extreme ints, so positions computed from them overflow 32
         // bits.
         t.u16('W').u16('W').i32(INT32_MAX).i32(INT32_MIN);
         w.Add(t);
       }},
      {"text squeezed to a sliver", [&](EmfWriter& w) {
         rec(w, EMR_SETMAPMODE, {MM_ANISOTROPIC});
         rec(w, EMR_SETWINDOWEXTEX, {100, 10000});
         // x is stretched 200 times and y shrunk 10000 times, so a 400-unit font becomes far less
         // than a pixel tall and very wide.
         rec(w, EMR_SETVIEWPORTEXTEX, {20000, 1});
         RecordBuilder f(EMR_EXTCREATEFONTINDIRECTW);
         f.u32(1).i32(-400).i32(0).i32(0).i32(0).i32(400).u32(0).u32(0);
         for (int i = 0; i < 32; ++i) f.u16(i < 5 ? u"Arial"[i] : 0);
         w.Add(f);
         rec(w, EMR_SELECTOBJECT, {1});
         RecordBuilder t(EMR_EXTTEXTOUTW);
         t.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(0).f32(0);
         t.i32(10).i32(50).u32(2).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(0);
         t.u16('W').u16('g');
         w.Add(t);
       }},
      {"text with counts beyond the record", [&](EmfWriter& w) {
         RecordBuilder t(EMR_EXTTEXTOUTW);
         t.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(0).f32(0);
         // 0x7FFFFFFF characters are claimed with none present, and the dx offset 0xFFFFFFF0 lies
         // past the record.
         t.i32(10).i32(50).u32(0x7FFFFFFF).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(0xFFFFFFF0);
         w.Add(t);
       }},
      {"bitmap of 60000 x 60000", [&](EmfWriter& w) {
         RecordBuilder b(EMR_STRETCHDIBITS);
         b.i32(0).i32(0).i32(-1).i32(-1).i32(0).i32(0).i32(0).i32(0).i32(60000).i32(60000);
         b.u32(80).u32(40).u32(120).u32(16).u32(0).u32(SRCCOPY).i32(100).i32(100);
         // The header claims a 60000 x 60000 bitmap, 3.6 billion pixels, yet only 16 bytes of bits
         // follow at offset 120.
         b.u32(40).i32(60000).i32(60000).u16(1).u16(24).u32(1).u32(16).u32(0).u32(0).u32(0).u32(0);  // RLE8 claimed
         b.u32(0).u32(0).u32(0).u32(0);
         w.Add(b);
       }},
      {"object indexes out of range", [&](EmfWriter& w) {
         // Pen handle 70000 exceeds the 0xFFFF handles the header declares. A brush is made on
         // handle 0, the selects name 65535 and stock index 0x7FFF, and the delete names -1.
         rec(w, EMR_CREATEPEN, {70000, 0, 1, 0, 0});
         rec(w, EMR_CREATEBRUSHINDIRECT, {0, 0, 0, 0});
         rec(w, EMR_SELECTOBJECT, {65535});
         rec(w, EMR_SELECTOBJECT, {int32_t(0x80000000u | 0x7FFF)});
         rec(w, EMR_DELETEOBJECT, {-1});
       }},
      {"region clips of thousands of rectangles", [&](EmfWriter& w) {
         for (int round = 0; round < 3; ++round) {
           RecordBuilder b(EMR_EXTSELECTCLIPRGN);
           const int n = 3900;
           // 3900 rectangles per region: the first round copies the region and later rounds AND
           // it. Each round also frames a region and intersects a clip rectangle before a full
           // fill.
           b.u32(32 + 16 * n).u32(round == 0 ? RGN_COPY : RGN_AND);
           b.u32(32).u32(1).u32(n).u32(16 * n).i32(0).i32(0).i32(100).i32(100);
           for (int i = 0; i < n; ++i) b.i32(i % 97).i32(i % 89).i32(i % 97 + 2 + round).i32(i % 89 + 3);
           w.Add(b);
           RecordBuilder f(EMR_FRAMERGN);
           f.i32(0).i32(0).i32(100).i32(100).u32(32 + 16 * n).u32(0x80000004u).i32(2).i32(2);
           f.u32(32).u32(1).u32(n).u32(16 * n).i32(0).i32(0).i32(100).i32(100);
           for (int i = 0; i < n; ++i) f.i32(i % 97).i32(i % 89).i32(i % 97 + 2).i32(i % 89 + 3);
           w.Add(f);
           rec(w, EMR_INTERSECTCLIPRECT, {round, round, 90, 90});
           rec(w, EMR_RECTANGLE, {0, 0, 100, 100});
         }
       }},
      {"many complex clip combinations", [&](EmfWriter& w) {
         for (int i = 0; i < 300; ++i) {
           rec(w, EMR_BEGINPATH, {});
           rec(w, EMR_ELLIPSE, {i % 50, i % 30, 60 + i % 40, 70});
           rec(w, EMR_ENDPATH, {});
           // The mode cycles through 1..5, RGN_AND to RGN_COPY, building a new combination each
           // time.
           rec(w, EMR_SELECTCLIPPATH, {1 + i % 5});
           rec(w, EMR_RECTANGLE, {0, 0, 100, 100});
         }
       }},
  };
  for (const Bomb& bomb : bombs) {
    // The header declares 0xFFFF handles, so handle numbers up to that count are in range.
    const QByteArray emf = emftest::MakeEmf(bomb.records, 0xFFFF);
    QElapsedTimer timer;
    timer.start();
    Play(emf);
    std::printf("%s: %lld ms\n", bomb.name, static_cast<long long>(timer.elapsed()));
    // Each bomb must finish within 5 seconds.
    EXPECT_LT(timer.elapsed(), 5000) << bomb.name;
  }
}

}  // namespace
}  // namespace kesp
