#pragma once
// Writes pages as PCL 5 raster graphics: one job header, then per page the
// caller's verbatim bytes (a tray sequence), page size and orientation, the
// page's pixels as 1-bit rows (ordered dithering of grey values), and a form
// feed. Rows are compressed with TIFF PackBits (mode 2) or delta row (mode 3),
// whichever is shorter; blank rows become a vertical move.
#include <QIODevice>
#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesp {

struct TPclJobSetup {
  int dpi = 300;      // 75, 100, 150, 200, 300 or 600
  int duplex = -1;    // -1 no command, 0 simplex, 1 long edge, 2 short edge
};

struct TPclPageSetup {
  int paperCode = 0;  // DMPAPER_*; unknown codes send no page size command
  bool landscape = false;
  // PCL paper source (ESC&l#H), sent when it differs from the previous
  // page's (a paper source command starts a new sheet); -1 sends none.
  int paperSource = -1;
};

class TPclWriter {
 public:
  explicit TPclWriter(QIODevice& out) : fOut(out) {}

  // UEL, PJL language switch, reset, duplex and resolution.
  void BeginJob(const TPclJobSetup& job);
  // One page. image covers the printable area (the PCL logical page) at the
  // job's resolution, its top-left corner at the logical page's origin.
  // before goes verbatim into the stream before the page's own commands.
  void WritePage(const QImage& image, const TPclPageSetup& page, std::string_view before = {});
  // Reset and UEL.
  void EndJob();

  int Pages() const { return fPages; }
  qint64 BytesWritten() const { return fBytes; }

 private:
  void Put(std::string_view s);
  void PutNumber(char prefix1, char prefix2, int value, char terminator);
  void RowBits(const QImage& image, int y, uint8_t* out) const;
  void EncodeRow(const uint8_t* row, int bytes);

  QIODevice& fOut;
  int fDpi = 300;
  int fPages = 0;
  qint64 fBytes = 0;
  int fMode = 0;                  // compression mode in effect
  int fSource = -1;               // paper source in force
  std::vector<uint8_t> fSeed;     // previous row (mode 3 reference)
  std::vector<uint8_t> fMode2;    // scratch buffers
  std::vector<uint8_t> fMode3;
  std::string fBuf;               // page output, written at once
};

// Exposed for tests: TIFF PackBits and PCL delta-row encodings of one row.
void PclPackBits(const uint8_t* row, int len, std::vector<uint8_t>& out);
void PclDeltaRow(const uint8_t* row, const uint8_t* seed, int len, std::vector<uint8_t>& out);

}  // namespace kesp
