// Scanning through SANE.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

#include "common/errors.h"
#include "common/userio.h"
#include "pagebuild/scanner.h"

namespace kesp {

namespace {

// kScanDpi is the resolution SetResolution requests; kMaxPages caps the pages one Scan call
// collects.
constexpr int kScanDpi = 150;
constexpr int kMaxPages = 500;

// Maps SANE statuses to German operator messages; any other status gets a generic text with its
// numeric code.
std::string StatusText(SANE_Status s) {
  switch (s) {
    case SANE_STATUS_NO_DOCS: return "Kein Papier im Einzug";
    case SANE_STATUS_JAMMED: return "Papierstau im Scanner";
    case SANE_STATUS_COVER_OPEN: return "Die Abdeckung des Scanners ist offen";
    case SANE_STATUS_DEVICE_BUSY: return "Der Scanner ist belegt";
    case SANE_STATUS_IO_ERROR: return "Ein-/Ausgabefehler beim Scannen";
    case SANE_STATUS_NO_MEM: return "Nicht genügend Speicher zum Scannen";
    case SANE_STATUS_ACCESS_DENIED: return "Zugriff auf den Scanner verweigert";
    case SANE_STATUS_INVAL: return "Ungültige Scanner-Einstellung";
    default: return "Scannerfehler (" + std::to_string(static_cast<int>(s)) + ")";
  }
}

[[noreturn]] void Fail(SANE_Status s) { throw EKespError(StatusText(s)); }

// sane_init ... sane_exit for a scope.
class TSaneSession {
 public:
  // fOk records whether sane_init succeeded, and only then does the destructor call sane_exit.
  TSaneSession() {
    SANE_Int version = 0;
    fOk = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  ~TSaneSession() {
    if (fOk) sane_exit();
  }
  bool Ok() const { return fOk; }
  TSaneSession(const TSaneSession&) = delete;
  TSaneSession& operator=(const TSaneSession&) = delete;

 private:
  bool fOk = false;
};

class TSaneDevice {
 public:
  // A failed open throws from the constructor, so the destructor only ever runs on an opened
  // handle. It cancels any pending scan before closing.
  explicit TSaneDevice(const std::string& name) {
    const SANE_Status s = sane_open(name.c_str(), &fHandle);
    if (s != SANE_STATUS_GOOD) Fail(s);
  }
  ~TSaneDevice() {
    sane_cancel(fHandle);
    sane_close(fHandle);
  }
  SANE_Handle Handle() const { return fHandle; }
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

 private:
  SANE_Handle fHandle = nullptr;
};

// The search starts at option 1, since SANE reserves option 0 for the option count. The first null
// descriptor ends it, giving -1 when no option has that name.
int FindOption(SANE_Handle h, const char* name) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return -1;
    if (d->name && std::strcmp(d->name, name) == 0) return i;
  }
}

void SetResolution(SANE_Handle h) {
  const int opt = FindOption(h, SANE_NAME_SCAN_RESOLUTION);
  if (opt < 0) return;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, opt);
  if (!SANE_OPTION_IS_SETTABLE(d->cap)) return;
  // SANE_TYPE_FIXED options take fixed-point values, so 150 goes through SANE_FIX; integer options
  // take it directly. A missing or unsettable option leaves the device's own resolution.
  SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(kScanDpi) : kScanDpi;
  sane_control_option(h, opt, SANE_ACTION_SET_VALUE, &value, nullptr);  // the device may refuse
}

// A document feeder: pages come until it is empty, without asking.
bool IsFeeder(SANE_Handle h) {
  const int opt = FindOption(h, SANE_NAME_SCAN_SOURCE);
  if (opt < 0) return false;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, opt);
  if (d->type != SANE_TYPE_STRING || d->size <= 0) return false;
  // The buffer has d->size bytes and is cut at the first NUL after reading. The match on "ADF" or
  // "Feeder" is case-sensitive.
  std::string value(static_cast<size_t>(d->size), '\0');
  if (sane_control_option(h, opt, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
    return false;
  value.resize(std::strlen(value.c_str()));
  return value.find("ADF") != std::string::npos || value.find("Feeder") != std::string::npos;
}

// Appends chunks of up to 64 KiB, held on the stack, until SANE_STATUS_EOF. Any other non-good
// status throws, and the data gathered so far is dropped.
std::vector<uint8_t> ReadFrame(SANE_Handle h) {
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    SANE_Int n = 0;
    const SANE_Status s = sane_read(h, chunk, sizeof chunk, &n);
    if (s == SANE_STATUS_EOF) break;
    if (s != SANE_STATUS_GOOD) Fail(s);
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

// One sample of a line as 0..255.
int Sample(const uint8_t* line, int index, int depth) {
  switch (depth) {
    // Bits are counted from the most significant bit of each byte. For example, index 10 is bit 5
    // of byte 1 (10/8 = 1, 7 - 10%8 = 5). A set bit gives 0, a clear bit gives 255.
    case 1: return (line[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;  // 1 is black
    case 8: return line[index];
    case 16: {
      uint16_t v;
      std::memcpy(&v, line + 2 * index, 2);
      // A 16-bit sample is read in host byte order through memcpy, so the pointer needs no
      // alignment; only its high byte is kept.
      return v >> 8;
    }
    default: throw EKespError("Nicht unterstützte Farbtiefe des Scanners");
  }
}

// Reads the frames of one page into an image.
QImage ReadPage(SANE_Handle h) {
  // Builds one page from one or more frames, querying the parameters anew for each frame. The
  // first frame fixes the image size and fills it white, and later frames write at most that area.
  // The line count is the data size divided by bytes_per_line, so a partial last line is dropped.
  // A frame without width or lines ends the page, so an empty first frame yields a null image. RGB
  // frames hold three samples per pixel, while RED, GREEN and BLUE frames each replace one
  // channel.
  QImage image;
  for (;;) {
    SANE_Parameters p{};
    SANE_Status s = sane_get_parameters(h, &p);
    if (s != SANE_STATUS_GOOD) Fail(s);
    const std::vector<uint8_t> data = ReadFrame(h);
    const int bpl = p.bytes_per_line;
    const int width = p.pixels_per_line;
    const int lines = bpl > 0 ? static_cast<int>(data.size() / static_cast<size_t>(bpl)) : 0;
    if (width <= 0 || lines <= 0) break;
    if (image.isNull()) {
      image = QImage(width, lines, QImage::Format_RGB32);
      image.fill(Qt::white);
    }
    const int h2 = std::min(lines, image.height()), w2 = std::min(width, image.width());
    for (int y = 0; y < h2; ++y) {
      const uint8_t* line = data.data() + static_cast<size_t>(y) * bpl;
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w2; ++x) {
        switch (p.format) {
          case SANE_FRAME_GRAY: {
            const int g = Sample(line, x, p.depth);
            out[x] = qRgb(g, g, g);
            break;
          }
          case SANE_FRAME_RGB:
            out[x] = qRgb(Sample(line, 3 * x, p.depth), Sample(line, 3 * x + 1, p.depth),
                          Sample(line, 3 * x + 2, p.depth));
            break;
          case SANE_FRAME_RED:
            out[x] = qRgb(Sample(line, x, p.depth), qGreen(out[x]), qBlue(out[x]));
            break;
          case SANE_FRAME_GREEN:
            out[x] = qRgb(qRed(out[x]), Sample(line, x, p.depth), qBlue(out[x]));
            break;
          case SANE_FRAME_BLUE:
            out[x] = qRgb(qRed(out[x]), qGreen(out[x]), Sample(line, x, p.depth));
            break;
        }
      }
    }
    // After a frame that is not the last one, sane_start fetches the next frame of the same page.
    if (p.last_frame) break;
    s = sane_start(h);
    if (s != SANE_STATUS_GOOD) Fail(s);
  }
  return image;
}

std::string FirstDevice() {
  const SANE_Device** list = nullptr;
  // SANE_TRUE lists local devices only. An unavailable or empty list yields an empty name, which
  // Scan treats as nothing scanned.
  if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list || !list[0]) return {};
  return list[0]->name;
}

}  // namespace

bool TScanAccess::Built() { return true; }

// Each call opens and closes its own SANE session, so no device state outlives it.
std::vector<std::string> TScanAccess::Sources() {
  TSaneSession session;
  std::vector<std::string> result;
  if (!session.Ok()) return result;
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return result;
  for (int i = 0; list[i]; ++i)
    result.push_back(std::string(list[i]->name) + " (" + list[i]->vendor + " " + list[i]->model + ")");
  return result;
}

// The order is fixed: session, device, resolution, feeder check, then one sane_start per page.
// SANE_STATUS_NO_DOCS ends the loop once a page exists, but throws on the first page. quickScan
// takes a single page. A flatbed cancels and asks after each page, while a feeder goes on without
// asking until it has no paper or 500 pages. A null page is not kept, and the loop continues.
std::vector<QImage> TScanAccess::Scan(const std::string& deviceName, bool quickScan) {
  TSaneSession session;
  if (!session.Ok()) throw EKespError("Nichts gescannt");
  const std::string name = deviceName.empty() ? FirstDevice() : deviceName;
  if (name.empty()) throw EKespError("Nichts gescannt");
  TSaneDevice device(name);
  SANE_Handle h = device.Handle();
  SetResolution(h);
  const bool feeder = IsFeeder(h);
  std::vector<QImage> pages;
  while (static_cast<int>(pages.size()) < kMaxPages) {
    const SANE_Status s = sane_start(h);
    if (s == SANE_STATUS_NO_DOCS && !pages.empty()) break;
    if (s == SANE_STATUS_NO_DOCS) throw EKespError("Nichts gescannt");
    if (s != SANE_STATUS_GOOD) Fail(s);
    QImage page = ReadPage(h);
    if (!page.isNull()) pages.push_back(std::move(page));
    if (quickScan) break;
    if (!feeder) {
      sane_cancel(h);  // a flatbed starts every page afresh
      if (Ask("Weitere Seite scannen?", MsgButtons::YesNo, MsgResult::No) != MsgResult::Yes) break;
    }
  }
  if (pages.empty()) throw EKespError("Nichts gescannt");
  return pages;
}

}  // namespace kesp
