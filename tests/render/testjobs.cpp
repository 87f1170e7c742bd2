/*
 * Sets up the test environment and builds print jobs through the model API. EnsureRenderApp
 * creates an offscreen QGuiApplication once, plus one process-wide startup object with the render
 * hooks. Small helpers append page, font, text and rectangle components and return the pointer
 * that page.Add hands back, so tests can adjust a component after adding it. Qt encodes the BMP
 * and JPEG test pictures. MakeBusinessJob registers a shared logo, builds a letterhead form that
 * shows it, and then fills invoice-like pages on that form. On each page the font name and height
 * components come before the texts they should affect.
 */
#include "tests/render/testjobs.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>

#include "apps/common/kespstartup.h"
#include "common/cp1252.h"

namespace kesp::test {

void EnsureRenderApp() {
  if (!QGuiApplication::instance()) {
    // Offscreen is set only when the variable is unset, so a platform chosen in the environment
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QGuiApplication requires them to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // The application is never deleted and lives until the process ends; later calls find it
    // through instance().
    new QGuiApplication(argc, argv);
  }
  // the render hooks as the programs install them, for the rest of the test program
  static TKespStartup* startup = [] {
    TKespStartupOptions parts;
    parts.renderHooks = true;
    return new TKespStartup(std::move(parts));
  }();
  (void)startup;
}

TPage* AddPage(TDruckJob& job, int internPage, int width, int height) {
  // Page 1 starts a document named "Dokument"; other numbers continue the current document with an
  // empty name.
  TPage* page = job.NewPage(internPage, -1, internPage == 1 ? "Dokument" : "", false);
  // A wider size is stored as landscape with width and height swapped, so 400x300 becomes paper
  // 300 wide and 400 high.
  if (width > height) {
    page->SetOrientation(TPrinterOrientation::poLandscape);
    std::swap(width, height);
  } else {
    page->SetOrientation(TPrinterOrientation::poPortrait);
  }
  // The A4 default 2100x2970 leaves the paper size untouched; any other size is written out.
  if (width != 2100 || height != 2970) {
    page->PaperDimension().SetPaperWidth(width);
    page->PaperDimension().SetPaperHeight(height);
  }
  return page;
}

TTextOutComponent* AddText(TPage& page, int x, int y, std::string_view text) {
  return page.Add(std::make_unique<TTextOutComponent>(&page, x, y, text));
}

TTextOutComponentFormated* AddFormatted(TPage& page, int x, int y, std::string_view text, int width,
                                        int align) {
  return page.Add(std::make_unique<TTextOutComponentFormated>(&page, x, y, text, width,
                                                              static_cast<uint8_t>(align)));
}

TTextFontHeight* AddFontHeight(TPage& page, int height, int bold, int italic, int underline) {
  auto c = std::make_unique<TTextFontHeight>();
  c->SetHeight(height);
  c->SetBold(static_cast<uint8_t>(bold));
  c->SetItalic(static_cast<uint8_t>(italic));
  c->SetUnderline(static_cast<uint8_t>(underline));
  return page.Add(std::move(c));
}

TTextFontName* AddFontName(TPage& page, std::string_view name) {
  auto c = std::make_unique<TTextFontName>(page.DruckJob());
  c->SetFontName(name);
  return page.Add(std::move(c));
}

TSharpeRect* AddFilledRect(TPage& page, int l, int t, int w, int h, TColor color) {
  auto c = std::make_unique<TSharpeRect>();
  c->SetDim(l, t, w, h);
  c->SetColor(color);
  return page.Add(std::move(c));
}

namespace {
// Quality -1 lets Qt use the format's default.
std::string Encode(const QImage& img, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, format, quality);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
}  // namespace

std::string BmpBytes(const QImage& img) {
  // Converting to RGB888 first makes the BMP 24-bit.
  return Encode(img.convertToFormat(QImage::Format_RGB888), "BMP", -1);
}

std::string JpegBytes(const QImage& img, int quality) {
  return Encode(img.convertToFormat(QImage::Format_RGB888), "JPEG", quality);
}

QImage TwoColourImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return img;
}

QImage LogoImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(20, 60, 140));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(4, 4, w - 8, h - 8), QColor(230, 236, 245));
  p.setBrush(QColor(200, 40, 40));
  p.setPen(Qt::NoPen);
  // The circle's diameter is 0.7h, inset 0.15h, so at h = 240 it runs from 36 to 204.
  p.drawEllipse(QRectF(h * 0.15, h * 0.15, h * 0.7, h * 0.7));
  // The bars start at 1.1h with width w - 1.3h: for 600x240 they start at 264 and are 288 wide.
  p.fillRect(QRectF(h * 1.1, h * 0.3, w - h * 1.3, h * 0.12), QColor(20, 60, 140));
  p.fillRect(QRectF(h * 1.1, h * 0.55, (w - h * 1.3) * 0.7, h * 0.12), QColor(90, 90, 90));
  p.end();
  return img;
}

namespace {

// The letterhead: logo, sender line, folding marks, footer rule and text.
int MakeLetterhead(TDruckJob& job, int logo) {
  // The form number returned here is passed to NewPage for every business page.
  const int nr = job.NewFormular(-1);
  TPage& form = *job.Formular(nr);
  auto link = std::make_unique<TLinkDrawBitmap>(&job);
  link->SetBitmapPtr(logo);
  link->SetDim(1450, 100, 500, 200);
  form.Add(std::move(link));
  AddFontName(form, "Arial");
  AddFontHeight(form, 28, 0, 0, 0);
  // Strings are code page 1252 bytes, and literals are split after escapes like \xDF so the hex
  // escape does not swallow the next letter.
  AddText(form, 250, 520, "Muster Stadtwerke GmbH \xB7 Hauptstra\xDF" "e 1 \xB7 12345 Musterstadt");
  AddFilledRect(form, 250, 560, 850, 3, 0x000000);
  AddFilledRect(form, 50, 1050, 60, 3, 0x808080);
  AddFilledRect(form, 50, 2100, 60, 3, 0x808080);
  AddFilledRect(form, 250, 2780, 1600, 4, 0x404040);
  AddFontHeight(form, 26, 0, 0, 0);
  AddText(form, 250, 2800, "Sitz: Musterstadt \xB7 Amtsgericht Musterstadt HRB 4711 \xB7 USt-IdNr. DE123456789");
  AddText(form, 250, 2840, "Sparkasse Musterstadt \xB7 IBAN DE12 3456 7890 1234 5678 90 \xB7 BIC SPKADE2XXX");
  return nr;
}

void AddTable(TPage& page, int top, int rows) {
  // Five x edges bound four columns; column c spans cols[c] to cols[c + 1].
  const int cols[] = {250, 450, 1250, 1500, 1850};
  // rows + 1 rows: row 0 is the grey header, then the data rows, each 50 high.
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c < 4; ++c) {
      auto rect = std::make_unique<TRectangle>();
      rect->SetRelativ(false);
      rect->SetDim(cols[c], top + r * 50, cols[c + 1] - cols[c], 50);
      if (r == 0) rect->Brush() = TBrushRecord{0xE0E0E0, bsSolid};
      // All four edge pens are set to width 2 in black.
      for (auto& pen : rect->Pens()) pen = TPenRecord{2, 0x000000, psSolid};
      page.Add(std::move(rect));
    }
  }
}

}  // namespace

std::unique_ptr<TDruckJob> MakeBusinessJob(int pages, int pagesPerDocument) {
  auto job = std::make_unique<TDruckJob>();
  TBitmap logo;
  logo.LoadFromBytes(BmpBytes(LogoImage(600, 240)));
  const int logoIndex = job->AddConstGraphic(logo);
  const int form = MakeLetterhead(*job, logoIndex);
  int docPage = 0;
  for (int i = 0; i < pages; ++i) {
    // docPage cycles through 1..pagesPerDocument: with 3, pages 0..5 get 1,2,3,1,2,3. max(1, ...)
    // keeps the modulo off zero or negative divisors.
    docPage = (i % std::max(1, pagesPerDocument)) + 1;
    // Pages with docPage 1 open a new document named "Rechnung"; the rest continue it.
    TPage* page = job->NewPage(docPage, form, docPage == 1 ? "Rechnung" : "", true);
    if (docPage == 1) {
      // Debitor and date are set only on a document's first page: 10000 + i and 45000 + i % 300.
      page->SetDocumentDebitor(10000 + i);
      page->SetDocumentDatum(45000 + i % 300);
    }
    AddFontName(*page, "Arial");
    AddFontHeight(*page, 35, 0, 0, 0);
    int y = 700;
    // The first page of a document starts higher, with the address block and a bold heading, and y
    // ends 330 lower.
    if (docPage == 1) {
      y = 620;
      AddText(*page, 250, y, "Frau Erika Mustermann");
      AddText(*page, 250, y + 45, "Beispielweg 7");
      AddText(*page, 250, y + 90, "54321 Beispielstadt");
      y += 250;
      AddFontHeight(*page, 45, 1, 0, 0);
      AddText(*page, 250, y, "Rechnung Nr. 2024-#ALL_PAGE4");
      AddFontHeight(*page, 35, 0, 0, 0);
      y += 80;
    }
    // Alignment 2 with width 0 places the page counter against x = 1850.
    AddFormatted(*page, 1850, 620, "Seite #DOC_PAGE von #DOC_PAGES", 0, 2);
    AddTable(*page, y, 6);
    const char* items[] = {"Grundpreis Strom", "Arbeitspreis HT", "Arbeitspreis NT", "Messstellenbetrieb",
                           "Stromsteuer", "Konzessionsabgabe"};
    for (int r = 0; r < 6; ++r) {
      AddText(*page, 270, y + 60 + r * 50, std::to_string(r + 1));
      AddText(*page, 470, y + 60 + r * 50, items[r]);
      AddFormatted(*page, 1480, y + 60 + r * 50, std::to_string(100 + r * 7) + ",00", 0, 2);
      AddFormatted(*page, 1830, y + 60 + r * 50, std::to_string(12 * (r + 3)) + ",50 \x80", 0, 2);
    }
    AddText(*page, 270, y + 10, "<F+>Pos.");
    AddText(*page, 470, y + 10, "<F+>Leistung");
    AddText(*page, 1270, y + 10, "<F+>Menge");
    AddText(*page, 1520, y + 10, "<F+>Betrag<F->");
    // Skips the table: header plus 6 rows of 50, and a 60 gap.
    y += 7 * 50 + 60;
    // Stops at y 2540 or after 30 lines. The for increment also runs after continue, so a heading
    // still advances y by 45.
    for (int line = 0; y < 2540 && line < 30; ++line, y += 45) {
      if (line % 10 == 0) {
        AddFontHeight(*page, 35, 1, 0, 0);
        AddText(*page, 250, y, "Abschnitt " + std::to_string(line / 10 + 1) + ": Hinweise zu Ihrer Abrechnung");
        AddFontHeight(*page, 35, 0, 0, 0);
        continue;
      }
      // Lines with line % 7 == 3 are justified (alignment 3) over 1600 units; the others are plain
      // text with inline style codes.
      if (line % 7 == 3)
        AddFormatted(*page, 250, y,
                     "Bitte \xFC" "berweisen Sie den Betrag bis zum F\xE4lligkeitsdatum auf unser Konto.", 1600, 3);
      else
        AddText(*page, 250, y,
                "Die Abrechnung umfasst den Zeitraum vom 01.01. bis 31.12.; <K+>Abschlag<K-> und <F+>Zahlung<F-> sind ber\xFC" "cksichtigt.");
    }
    auto bc = std::make_unique<TBarCodePrn>();
    bc->SetDim(1450, 2600, 400, 120);
    bc->SetBarCodeTyp(4);  // Code 128 B
    bc->SetText("KD#DOC_DEBITOR-#ALL_PAGE");
    page->Add(std::move(bc));
  }
  return job;
}

const std::vector<std::string>& GermanSampleLines() {
  // Built once on the first call; callers get a reference to the same vector.
  static const std::vector<std::string> lines = {
      "Sehr geehrte Damen und Herren,",
      "wir bedanken uns f\xFCr Ihren Auftrag und best\xE4tigen",
      "die Lieferung der bestellten Waren zum vereinbarten Termin.",
      "Die Rechnung \xFC" "ber den Gesamtbetrag erhalten Sie gesondert.",
      "Bitte pr\xFC" "fen Sie die Unterlagen sorgf\xE4ltig und melden Sie sich",
      "bei R\xFC" "ckfragen gerne jederzeit bei unserem Kundendienst.",
      "Mit freundlichen Gr\xFC\xDF" "en aus M\xFCnchen",
  };
  return lines;
}

}  // namespace kesp::test
