#pragma once
// Work limits against hostile or damaged print files: wherever data from
// outside decide how much work or memory is spent, the amount is bounded by
// one of these constants. They lie far above what real archives hold (the
// demo jobs and test fixtures stay well inside), so only files built to
// make the programs hang or eat memory reach them. Each limit has its
// German text, shown in a message or drawn as a note on the page.
//
// Drawing a page also goes through TDrawWork: it counts the work of one page
// drawn on this thread (forms, pictures), keeps the notes of limits reached
// and carries the flag that asks the drawing to stop (TDrawCancelled).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"

namespace kesp {

namespace limits {

// ---- page drawing
// Forms and layer forms drawn inside each other (a form's form, its layers ...).
constexpr int kMaxFormDepth = 12;
inline constexpr const char* kTextFormDepth =
    "Formulare sind zu tief ineinander verschachtelt; tiefere Formulare werden nicht gezeichnet.";
// Forms and layer forms drawn for one page in all (the same form counts each time).
constexpr int kMaxFormDrawsPerPage = 256;
inline constexpr const char* kTextFormDraws =
    "Die Seite zeichnet zu viele Formulare und Formularebenen; weitere werden nicht gezeichnet.";
// The same bound when a page is saved with its forms built in.
inline constexpr const char* kTextFormIntegrate =
    "Die Seite bindet zu viele Formulare und Formularebenen ein; sie kann so nicht gespeichert werden.";
// Pixels of pictures decoded or painted while drawing one page.
constexpr int64_t kMaxPicturePixelsPerPage = int64_t(1) << 26;
inline constexpr const char* kTextPagePictures =
    "Die Seite enthält zu viele Bildpunkte in Bildern; weitere Bilder werden nicht gezeichnet.";

// ---- metafile player
constexpr uint32_t kMaxEmfRecords = 1000000;
inline constexpr const char* kTextEmfRecords =
    "Metafile mit zu vielen Datensätzen; der Rest wird nicht gezeichnet.";
// Elements of the open path (WIDENPATH and long poly records let it grow).
constexpr int kMaxEmfPathElements = 400000;
inline constexpr const char* kTextEmfPath =
    "Metafile-Pfad zu umfangreich; er wird nicht gezeichnet.";
// Rectangles a clip region may have after a combination, and the work of one
// combination (rectangles of the one times rectangles of the other).
constexpr int kMaxEmfClipRects = 20000;
constexpr int64_t kMaxEmfClipWork = 250000;
inline constexpr const char* kTextEmfClip =
    "Metafile-Ausschnitt zu kompliziert; er wird nicht angewendet.";
// Size of one glyph on the target (pixels of its height or width).
constexpr double kMaxEmfGlyphPixels = 4000;
inline constexpr const char* kTextEmfGlyph =
    "Metafile-Text in übergroßer Schrift; er wird nicht gezeichnet.";
// Ratio of a glyph's width to its height on the target (a stretched font
// is 20:1 at most, a map projection adds a little).
constexpr double kMaxEmfGlyphDistortion = 1000;
inline constexpr const char* kTextEmfGlyphDistorted =
    "Metafile-Text in bis zur Unkenntlichkeit verzerrter Schrift; er wird nicht gezeichnet.";
// Object handles (pens, brushes, fonts) of one metafile.
constexpr uint32_t kMaxEmfObjects = 65536;
inline constexpr const char* kTextEmfObjects =
    "Metafile mit zu vielen Zeichenobjekten; weitere werden nicht angelegt.";

// ---- pictures
// Inflated size of one picture record (compressed metafiles).
constexpr int64_t kMaxInflatedPicture = int64_t(64) * 1024 * 1024;
inline constexpr const char* kTextInflatedPicture =
    "Ein Bild der Druckdatei ist entpackt größer als 64 MB; die Datei ist beschädigt.";
// Pixels a compressed or padded bitmap may have per byte of its data.
constexpr int64_t kMaxPixelsPerDataByte = 2048;
inline constexpr const char* kTextPixelsPerByte =
    "Bild mit mehr Bildpunkten, als seine Daten enthalten können; es wird nicht gezeichnet.";
// Decoded pixels (bytes) the picture caches keep in all; beyond, pictures
// are decoded again for each use.
constexpr int64_t kMaxKeptDecodedBytes = int64_t(256) * 1024 * 1024;

// ---- loading
constexpr int kMaxComponentsPerPage = 10000;
// The page stops there (what follows is then no valid page).
inline constexpr const char* kTextComponentsPerPage = "Fehler beim Laden der Seite";
// (The demo job of 10,000 documents has about 1.1 million; one takes some
// 55 bytes.)
constexpr int64_t kMaxComponentsPerJob = 5000000;
inline constexpr const char* kTextComponentsPerJob =
    "Der Druckjob hätte mehr als 5.000.000 Bestandteile; die Datei wird nicht geladen.";
// Bytes inflated while loading one print file (bodies and pictures).
constexpr int64_t kMaxInflatedPerFile = int64_t(2) * 1024 * 1024 * 1024;
inline constexpr const char* kTextInflatedPerFile =
    "Die Druckdatei ist entpackt größer als 2 GB; sie wird nicht geladen.";
// Bytes of one text component.
constexpr int64_t kMaxTextLength = 1024 * 1024;
inline constexpr const char* kTextTextLength =
    "Ein Text der Druckdatei ist länger als 1 MB; die Datei ist beschädigt.";

// ---- rendering to an image
// Pixels of one page image; a larger one is drawn at a lower resolution.
constexpr int64_t kMaxRenderPixels = 40000000;
inline constexpr const char* kTextRenderPixels =
    "Die Seite ist für ein Bild in dieser Auflösung zu groß; sie wird mit geringerer Auflösung "
    "gezeichnet.";
// Even at 1 dpi beyond the budget (a paper of kilometres): not drawn.
inline constexpr const char* kTextRenderRefused =
    "Die Seite ist zu groß, um sie als Bild zu zeichnen; sie wird nicht gezeichnet.";

}  // namespace limits

// Thrown by drawing code when the drawing was asked to stop.
struct TDrawCancelled {};

// The work of drawing one page on this thread. The outermost TDrawWork of
// a thread is the current one; inner ones (forms drawn through the page's
// routine again) share it.
class TDrawWork {
 public:
  TDrawWork();
  ~TDrawWork();
  TDrawWork(const TDrawWork&) = delete;
  TDrawWork& operator=(const TDrawWork&) = delete;

  // The current drawing of this thread (null outside a drawing).
  static TDrawWork* Current();
  // Throws TDrawCancelled when drawing on this thread was asked to stop
  // (TDrawCancelScope); gives way when it was asked to pause (TDrawPause).
  // Cheap enough for every record and form.
  static void PollCancel();
  // Records that a limit was reached (its text, once per drawing).
  static void Note(const char* text);
  // Books pixels of a picture against the page's budget; false (and a note)
  // when the budget is spent.
  static bool TakePicturePixels(int64_t pixels);

  // The notes of the last page drawn on this thread (cleared by the call).
  static std::vector<std::string> TakeLastNotes();

  bool Outermost() const { return fOuter == nullptr; }
  const std::vector<std::string>& Notes() const;

  // Form recursion of the page.
  int formDepth = 0;
  int formDraws = 0;

 private:
  TDrawWork* fOuter;
  std::vector<std::string> fNotes;
  int64_t fPicturePixels = 0;
};

// The work of loading one print file on this thread: components read and
// bytes inflated, against the limits per job and per file. The outermost
// TLoadWork of a thread is the current one; without one nothing is counted.
class TLoadWork {
 public:
  // componentsBefore: components the job already holds (appending).
  explicit TLoadWork(int64_t componentsBefore = 0);
  ~TLoadWork();
  TLoadWork(const TLoadWork&) = delete;
  TLoadWork& operator=(const TLoadWork&) = delete;

  // One more component; throws EKespError beyond kMaxComponentsPerJob.
  static void TakeComponent();
  // Bytes inflated; throws EZlibError beyond kMaxInflatedPerFile.
  static void TakeInflated(int64_t bytes);
  // Throws ELoadCancelled when loading on this thread was asked to stop
  // (TLoadCancelScope); every weight units of work it first calls the
  // scope's check, which may set the flag. Cheap enough for every component.
  static void PollCancel(int weight = 1);
  // Components counted so far (those before the load included).
  int64_t Components() const { return fComponents; }

 private:
  TLoadWork* fOuter;
  int64_t fComponents;
  int64_t fInflated = 0;
};

// Loading (reading bodies, inflating) stopped on request.
class ELoadCancelled : public EKespError {
 public:
  ELoadCancelled() : EKespError("Das Laden wurde abgebrochen.") {}
};

// Stop flag for loading on this thread while the scope lasts. check, when
// given, runs on this thread about every 256 components or pages, or once
// per piece inflated, and may set the flag (it looks at the operator's
// "Abbrechen"); it must not throw.
class TLoadCancelScope {
 public:
  explicit TLoadCancelScope(const std::atomic<bool>* cancel, std::function<void()> check = {});
  ~TLoadCancelScope();
  TLoadCancelScope(const TLoadCancelScope&) = delete;
  TLoadCancelScope& operator=(const TLoadCancelScope&) = delete;

 private:
  const std::atomic<bool>* fPrevious;
  std::function<void()> fPreviousCheck;
};

// How a drawing gives way in the middle: once wanted is set, the next poll
// point calls giveWay on the drawing's thread. It returns when the drawing
// may go on where it was, or throws TDrawCancelled when it must start over
// (what it reads may have changed meanwhile). Poll points lie between
// components, forms, metafile records and picture decodings, never inside a
// lock the drawing holds.
struct TDrawPause {
  const std::atomic<bool>* wanted = nullptr;
  std::function<void()> giveWay;
};

// Stop flag (and optionally a pause) for drawings started on this thread
// while the scope lasts (the render worker sets it around a page). An
// inner scope with a flag of its own has no pause unless it names one.
class TDrawCancelScope {
 public:
  explicit TDrawCancelScope(const std::atomic<bool>* cancel, const TDrawPause* pause = nullptr);
  ~TDrawCancelScope();
  TDrawCancelScope(const TDrawCancelScope&) = delete;
  TDrawCancelScope& operator=(const TDrawCancelScope&) = delete;
  // The stop flag in force on this thread (null: none).
  static const std::atomic<bool>* Active();
  // The pause in force on this thread (null: none).
  static const TDrawPause* ActivePause();

 private:
  const std::atomic<bool>* fPrevious;
  const TDrawPause* fPreviousPause;
};

}  // namespace kesp
