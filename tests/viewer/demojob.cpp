/*
 * Builds a made-up print job of utility letters and invoices through the job model, driven by one
 * seeded mt19937. The same seed on a job with the same number of documents gives the same content.
 * AddDemoDocuments first stores a painted logo bitmap as a constant graphic, then builds one
 * letterhead form that draws it, then appends documents whose pages all use that form.
 * WriteDemoFile does this on a fresh job and saves it to a file. All text passes through
 * Utf8ToCp1252 before it enters a component, and a small builder appends font, text, rectangle and
 * picture components to one page.
 */
#include "tests/viewer/demojob.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <random>

#include "common/cp1252.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"

namespace kesp::demo {

namespace {

// These are the pools AddDocument's pick draws from; each is indexed by rnd() modulo its length.
const char* const kFirstNames[] = {"Hans", "Petra", "Jürgen", "Monika", "Klaus", "Sabine",
                                   "Günter", "Ursula", "Stefan", "Birgit", "Andreas", "Renate"};
const char* const kLastNames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber",
                                  "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann",
                                  "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf"};
const char* const kStreets[] = {"Hauptstraße", "Bahnhofstraße", "Lindenweg", "Gartenstraße",
                                "Schulstraße", "Am Markt", "Kirchgasse", "Bergstraße"};
const char* const kTowns[] = {"Musterstadt", "Beispielheim", "Neudorf", "Altenburg"};
const char* const kKinds[] = {"Rechnung", "Mahnung", "Abschlag", "Jahresabrechnung"};

// Components are given CP1252 text, so every UTF-8 literal is converted here.
std::string A(const char* utf8) { return Utf8ToCp1252(utf8); }
std::string A(const std::string& utf8) { return Utf8ToCp1252(utf8); }

// Holds the job and one page without owning them. Components land on the page in call order, so
// Font is called before the texts it is meant for.
class TBuilder {
 public:
  TBuilder(TDruckJob& job, TPage* page) : fJob(job), fPage(page) {}

  // Adds a font-name component, which needs the job, then a height component with bold as 1 or 0,
  // italic and underline off, and the given color.
  void Font(const char* name, int height, bool bold = false, TColor color = 0) {
    auto fn = std::make_unique<TTextFontName>(&fJob);
    fn->SetFontName(name);
    fPage->Add(std::move(fn));
    auto fh = std::make_unique<TTextFontHeight>();
    fh->SetHeight(height);
    fh->SetBold(bold ? 1 : 0);
    fh->SetItalic(0);
    fh->SetUnderline(0);
    fh->SetColor(color);
    fPage->Add(std::move(fh));
  }
  void Text(int x, int y, const std::string& utf8) {
    fPage->Add(std::make_unique<TTextOutComponent>(fPage, x, y, A(utf8)));
  }
  void TextRight(int x, int y, int width, const std::string& utf8) {
    // Passes the width and the alignment value 2 to a formatted text component.
    fPage->Add(std::make_unique<TTextOutComponentFormated>(fPage, x, y, A(utf8), width, 2));
  }
  void Fill(int l, int t, int w, int h, TColor c) {
    auto r = std::make_unique<TSharpeRect>();
    r->SetDim(l, t, w, h);
    r->SetColor(c);
    fPage->Add(std::move(r));
  }
  // A rule is a filled rectangle three units high, grey unless another color is given.
  void Line(int l, int t, int w, TColor c = 0x00808080) { Fill(l, t, w, 3, c); }
  void Picture(int index, int l, int t, int w, int h) {
    auto p = std::make_unique<TLinkDrawBitmap>(&fJob);
    // index is the constant-graphic index returned by AddConstGraphic.
    p->SetBitmapPtr(index);
    p->SetDim(l, t, w, h);
    fPage->Add(std::move(p));
  }

 private:
  TDruckJob& fJob;
  TPage* fPage;
};

// The utility's logo: a blue square with a white wave.
int AddLogo(TDruckJob& job) {
  // The logo is painted on a 96x96 image, encoded as BMP in memory and turned into a TBitmap. The
  // return value is its index in the job's constant graphics.
  QImage img(96, 96, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 84, 147));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(4, 4, 88, 88, 14, 14);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
    QPainterPath wave;
    wave.moveTo(16, 58);
    wave.cubicTo(34, 30, 50, 80, 80, 40);
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.setBrush(QColor(255, 196, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(56, 14, 20, 20);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "bmp");
  writer.write(img);
  // The byte count is passed explicitly because BMP data contains zero bytes.
  auto bmp = TBitmap::FromFileBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  return job.AddConstGraphic(*bmp);
}

// Letterhead and footer, shared by every page.
int AddLetterhead(TDruckJob& job, int logo) {
  // NewFormular(-1) returns the new form's number, and Formular gives the page to draw it on.
  // Contents use a left margin of 250 and a width of 1600.
  const int nr = job.NewFormular(-1);
  TPage* form = job.Formular(nr);
  TBuilder b(job, form);
  b.Picture(logo, 1600, 120, 250, 250);
  b.Font("Arial", 62, true, 0x00935400);
  b.Text(250, 150, "Stadtwerke Musterstadt GmbH");
  b.Font("Arial", 30, false, 0x00606060);
  b.Text(250, 230, "Energie · Wasser · Bäder");
  b.Line(250, 400, 1600, 0x00935400);
  b.Font("Arial", 22, false, 0x00505050);
  b.Text(250, 470, "Stadtwerke Musterstadt GmbH · Postfach 1234 · 12345 Musterstadt");
  b.Line(250, 2760, 1600);
  b.Font("Arial", 24, false, 0x00505050);
  b.Text(250, 2790, "Stadtwerke Musterstadt GmbH · Am Wasserturm 1 · 12345 Musterstadt");
  b.Text(250, 2830, "Geschäftsführung: Dr. Eva Brandt · Amtsgericht Musterstadt HRB 4711");
  b.Text(1250, 2790, "Sparkasse Musterstadt");
  b.Text(1250, 2830, "IBAN DE12 3456 7890 1234 5678 90");
  return nr;
}

struct TPerson {
  std::string name, street, town;
  int debitor;
};

const char* const kParagraphs[] = {
    "für den Abrechnungszeitraum haben wir Ihren Verbrauch wie folgt ermittelt. "
    "Die Zählerstände wurden durch unseren Ablesedienst erfasst.",
    "Bitte überweisen Sie den Betrag bis zum Fälligkeitsdatum unter Angabe der "
    "Kundennummer auf eines der unten genannten Konten.",
    "Sollten Sie Fragen zu dieser Abrechnung haben, erreichen Sie unser Kundenzentrum "
    "montags bis freitags von 8 bis 18 Uhr unter 01234 567-0.",
};

// Breaks text into lines of at most width bytes, cutting at the last blank before the limit and
// skipping that blank. Where no blank lies after start, it cuts hard. Each line moves y down by
// 50. For example, "aaa bbb ccc" with width 5 gives "aaa", "bbb" and "ccc". Wrapping happens
// before the CP1252 conversion, so each umlaut counts as two bytes.
void WrapParagraph(TBuilder& b, int x, int& y, const std::string& text, size_t width) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + width);
    if (end < text.size()) {
      size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    b.Text(x, y, text.substr(start, end - start));
    y += 50;
    start = end + (end < text.size() && text[end] == ' ' ? 1 : 0);
  }
}

// Picks a random recipient, document kind and page count (1 to 3). Only the first page gets the
// document name, debitor, date value and, for a Mahnung, a watermark. Later pages get a header
// line with "Seite k von n". Every page gets a table of charges, and the last page closes the
// letter.
void AddDocument(TDruckJob& job, int form, int docNo, std::mt19937& rnd) {
  // sizeof(arr) / sizeof(arr[0]) is the element count of the array passed in, so the modulo stays
  // in range.
  auto pick = [&](auto& arr) { return arr[rnd() % (sizeof(arr) / sizeof(arr[0]))]; };
  TPerson who;
  who.name = std::string(pick(kFirstNames)) + " " + pick(kLastNames);
  who.street = std::string(pick(kStreets)) + " " + std::to_string(1 + rnd() % 120);
  who.town = std::to_string(10000 + rnd() % 89999) + " " + pick(kTowns);
  who.debitor = 10000 + static_cast<int>(rnd() % 89999);
  const std::string kind = pick(kKinds);
  const int pages = 1 + static_cast<int>(rnd() % 3);
  char number[32];
  // docNo 7 becomes "2024-000007".
  std::snprintf(number, sizeof number, "2024-%06d", docNo);
  const std::string docName = kind + " " + number + " – " + who.name;

  for (int k = 1; k <= pages; ++k) {
    TPage* page = job.NewPage(k, form, k == 1 ? A(docName) : std::string(), false);
    TBuilder b(job, page);
    int y;
    if (k == 1) {
      page->SetDocumentDebitor(who.debitor);
      // The date value is 45300 plus 0 to 299. It is drawn separately from the printed date below.
      page->SetDocumentDatum(45300 + static_cast<int>(rnd() % 300));
      if (kind == "Mahnung") page->SetDokumentWatermark(A("MAHNUNG"));
      b.Font("Arial", 40);
      b.Text(250, 560, "Herrn/Frau");
      b.Text(250, 610, who.name);
      b.Text(250, 660, who.street);
      b.Text(250, 710, who.town);
      b.Font("Arial", 30, false, 0x00404040);
      b.Text(1300, 560, "Kundennummer");
      b.Text(1300, 610, "Belegnummer");
      b.Text(1300, 660, "Datum");
      b.Font("Arial", 30);
      b.TextRight(1850, 560, 300, std::to_string(who.debitor));
      b.TextRight(1850, 610, 300, number);
      // Day 1 to 28 and month 1 to 12, each zero-padded to two digits: for example "07.03.2024".
      b.TextRight(1850, 660, 300, QStringLiteral("%1.%2.2024")
                                    .arg(1 + rnd() % 28, 2, 10, QLatin1Char('0'))
                                    .arg(1 + rnd() % 12, 2, 10, QLatin1Char('0'))
                                    .toStdString());
      b.Font("Arial", 44, true);
      b.Text(250, 1000, kind + " " + number);
      b.Font("Arial", 38);
      y = 1110;
      b.Text(250, y, "Sehr geehrte Kundin, sehr geehrter Kunde,");
      y += 80;
      WrapParagraph(b, 250, y, kParagraphs[0], 88);
      // Later pages start their table at y 680 instead.
      y += 40;
    } else {
      b.Font("Arial", 30, false, 0x00404040);
      b.Text(250, 560, "Kundennummer " + std::to_string(who.debitor) + " · Beleg " + number);
      b.TextRight(1850, 560, 400, "Seite " + std::to_string(k) + " von " + std::to_string(pages));
      y = 680;
    }
    // the table of charges
    b.Fill(250, y, 1600, 60, 0x00F3E9DD);
    b.Font("Arial", 32, true);
    b.Text(270, y + 12, "Position");
    b.Text(1000, y + 12, "Menge");
    b.TextRight(1830, y + 12, 400, "Betrag EUR");
    y += 75;
    b.Font("Arial", 32);
    // The first page holds 6 to 11 rows, later pages 6 to 21.
    const int rows = 6 + static_cast<int>(rnd() % (k == 1 ? 6 : 16));
    double sum = 0;
    for (int r = 0; r < rows; ++r) {
      // Amounts run from 0.00 to 399.99. They are printed with a decimal comma: 123.4 becomes
      // "123,40".
      const double amount = (rnd() % 40000) / 100.0;
      sum += amount;
      const char* const items[] = {"Arbeitspreis Strom", "Grundpreis Strom", "Arbeitspreis Gas",
                                   "Grundpreis Gas", "Wasser", "Abwasser", "Messstellenbetrieb",
                                   "Abschlag erhalten"};
      b.Text(270, y, std::string(items[rnd() % 8]) + " " + std::to_string(r + 1));
      b.Text(1000, y, std::to_string(1 + rnd() % 4000) + " kWh");
      b.TextRight(1830, y, 400, QString::number(amount, 'f', 2).replace('.', ',').toStdString());
      y += 52;
      // The separator sits 6 units above the next row's baseline.
      b.Line(250, y - 6, 1600, 0x00D0D0D0);
    }
    b.Font("Arial", 34, true);
    b.Text(270, y + 10, "Summe");
    b.TextRight(1830, y + 10, 400, QString::number(sum, 'f', 2).replace('.', ',').toStdString());
    y += 110;
    // The closing paragraphs and greeting go only on the last page of the document.
    if (k == pages) {
      b.Font("Arial", 38);
      WrapParagraph(b, 250, y, kParagraphs[1], 88);
      y += 30;
      WrapParagraph(b, 250, y, kParagraphs[2], 88);
      y += 60;
      b.Text(250, y, "Mit freundlichen Grüßen");
      b.Text(250, y + 150, "Ihre Stadtwerke Musterstadt");
    }
  }
}

}  // namespace

void AddDemoDocuments(TDruckJob& job, int documents, unsigned seed) {
  // A single generator serves all documents, so each one continues the same random sequence.
  std::mt19937 rnd(seed);
  // Each call adds another logo and another letterhead form, even when the job already has them.
  const int logo = AddLogo(job);
  const int form = AddLetterhead(job, logo);
  // Numbering continues after the existing documents: a job with 3 documents gets 2024-000004
  // onward.
  const int base = job.AnzahlDokumente();
  for (int d = 1; d <= documents; ++d) AddDocument(job, form, base + d, rnd);
}

void WriteDemoFile(const std::string& fileName, int documents, unsigned seed) {
  TDruckJob job;
  AddDemoDocuments(job, documents, seed);
  TFileStream out(fileName, TFileMode::Create);
  job.SaveToStream(out);
}

}  // namespace kesp::demo
