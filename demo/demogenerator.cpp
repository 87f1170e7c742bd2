/*
 * Builds demo documents into a TDruckJob through a TJobBuilder, from the seeded records of
 * demodata. The constructor hooks three job events: page breaks go to FollowPage while a document
 * is being built, outside pictures are looked up by key, and embedding follows the options.
 * AddDocument first makes sure the job holds the logos, the letterhead, follow and slip forms and
 * the printer sequences. It then points fDoc at a fresh TDocState and runs BuildLetter or
 * BuildJournal, whose CheckMinimalSpace calls set off the page-break handler. The free functions
 * at the end wrap this for one saved document or a whole job.
 */
#include "demo/demogenerator.h"

#include <algorithm>
#include <cstdio>

#include "common/cp1252.h"
#include "common/printerorientation.h"
#include "pagebuild/jobbuilder.h"
#include "printjob/components_shape.h"
#include "demo/demoassets.h"
#include "demo/demorandom.h"
#include "demo/demotexts.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "render/canvas/canvastypes.h"

namespace kesp {

const char* const kDemoDrivers[2] = {"Generic PCL Laser Printer", "HP Universal Printing PCL 6"};
// These bin names are both the sequence names in AddSequences and the SEQUENZNAME values PageDecor
// sets on pages, so the two must stay equal.
const char* const kDemoBinLetterhead = "Briefbogen";
const char* const kDemoBinPlain = "Normalpapier";
const char* const kDemoBinDuplex = "Briefbogen Duplex";

namespace {

// Page geometry of the letters (portrait A4, page units).
constexpr int kLeft = 250;
constexpr int kRight = 1850;
constexpr int kBodyWidth = kRight - kLeft;
constexpr int kInfoX = 1300;
constexpr int kFooterY = 2840;
constexpr int kSlipTop = 1940;  // the payment slip covers the page below this
constexpr int kNoLimit = 100000;

constexpr TColor kBlue = gdi::RGB(0, 70, 140);
constexpr TColor kSlipTint = gdi::RGB(255, 236, 222);
constexpr TColor kSlipLine = gdi::RGB(230, 120, 60);

// UTF-8 text as the documents store it.
std::string T(const std::string& utf8) { return Utf8ToCp1252(utf8); }

// The picture record of an outside picture's file bytes.
void WriteOutsidePicture(const std::string& bytes, TStream& out) {
  std::unique_ptr<TGraphic> g;
  if (bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M') g = TBitmap::FromFileBytes(bytes);
  else g = TJPEGImage::FromFileBytes(bytes);
  WritePictureRecord(out, *g);
}

const std::vector<TDemoOutsidePicture>& OutsidePictures() {
  // Built once, on first use, and shared by every generator in the process.
  static const std::vector<TDemoOutsidePicture> pictures = DemoOutsidePictures();
  return pictures;
}

}  // namespace

// The document being built.
struct TDemoGenerator::TDocState {
  // Held by reference, so the info must outlive the state; AddDocument keeps both within one call.
  const TDemoDocumentInfo& info;
  TDemoRandom rng;
  bool letter = true;      // letterhead and follow form (not the journal)
  bool inTable = false;    // page breaks repeat the table's column titles
  bool journal = false;
  int64_t balance = 0;     // running balance of journals and statements
  // Stream 0x30000000 plus the index keeps layout draws apart from demodata's document and
  // customer streams, so drawing more or fewer rows never changes the document's info.
  TDocState(const TDemoDocumentInfo& i) : info(i), rng(i.seed, 0x30000000ull + static_cast<uint64_t>(i.index)) {}
};

TDemoGenerator::TDemoGenerator(TDruckJob& job, uint64_t seed, TDemoOptions options)
    : fJob(job), fSeed(seed), fOptions(options), fBuilder(std::make_unique<TJobBuilder>(job)) {
  // Runs on every page break the job takes; between documents fDoc is null and y stays as it is.
  fJob.OnPageBreak = [this](int& y) {
    if (fDoc) y = FollowPage(*fDoc, y);
  };
  // A negative subKey asks for the highest sub key of that base key, and the chosen key is written
  // back; otherwise the sub key must match exactly. With no match nothing is written to out.
  fJob.ExternalGrafikEvent = [](TDruckJob&, int baseKey, int& subKey, TStream& out) {
    const TDemoOutsidePicture* found = nullptr;
    for (const auto& p : OutsidePictures())
      if (p.baseKey == baseKey && (subKey < 0 ? (!found || p.subKey > found->subKey) : p.subKey == subKey))
        found = &p;
    if (!found) return;
    subKey = found->subKey;
    WriteOutsidePicture(found->bytes, out);
  };
  const bool embed = fOptions.embedOutsidePictures;
  fJob.DocumentSaveExternalsAsInternalBitmaps = [embed](TDruckJob&, bool& internal) { internal = embed; };
}

TDemoGenerator::~TDemoGenerator() {
  // This handler captures this, and the job can outlive the generator, as in GenerateDemoJob; the
  // other two handlers capture nothing of the generator and stay.
  fJob.OnPageBreak = nullptr;
}

// ------------------------------------------------------------------ job parts

void TDemoGenerator::EnsureJobParts() {
  // Checks the stored indexes against the job's current form and graphic counts. In a new or
  // cleared job they are out of range, and everything is added again. The logos come first because
  // the letterhead and follow forms draw them by index.
  const bool formsThere = fLetterForm >= 0 && fSlipForm < fJob.FormularCount();
  const bool picturesThere = fLogoJpeg >= 0 && fLogoJpeg < static_cast<int>(fJob.ConstGraphicList().size());
  if (formsThere && picturesThere) return;
  // a new or cleared job
  fLogoBitmap = fBuilder->AddConstBitmap(DemoLogoBitmap());
  fLogoJpeg = fBuilder->AddConstGraphic(DemoLogoJpeg());
  BuildLetterheadForm();
  BuildFollowForm();
  BuildSlipForm();
  AddSequences();
}

void TDemoGenerator::AddSequences() {
  // One sequence for each driver and bin, six in all, found by the SEQUENZNAME each page carries.
  TPrinterDeviceSequenzes& s = fJob.EnsurePrinterDeviceSequenzes();
  // PCL: &l#H paper source, &l#S simplex (0) / duplex long edge (1)
  s.Add(kDemoDrivers[0], kDemoBinLetterhead, "#027&l5H");
  s.Add(kDemoDrivers[0], kDemoBinPlain, "#027&l1H");
  s.Add(kDemoDrivers[0], kDemoBinDuplex, "#027&l5H#027&l1S");
  s.Add(kDemoDrivers[1], kDemoBinLetterhead, "#027&l4H#027&l0S");
  s.Add(kDemoDrivers[1], kDemoBinPlain, "#027&l1H#027&l0S");
  s.Add(kDemoDrivers[1], kDemoBinDuplex, "#027&l4H#027&l1S");
}

// Sender, logo, fold and punch marks, bank details.
void TDemoGenerator::BuildLetterheadForm() {
  TJobBuilder& b = *fBuilder;
  // NewFormular appends a form, and the drawing calls that follow make up its content.
  fLetterForm = b.NewFormular(-1);
  b.DrawLinkBitmap(fLogoBitmap, 1490, 110, 360, 150);
  b.FontName("Arial");
  b.FontHeight(62);
  b.FontBold(true);
  b.OutText(kLeft, 130, T(kDemoSender));
  b.FontBold(false);
  b.FontHeight(32);
  b.OutText(kLeft, 215, T("Der Bürgermeister · Steuer- und Kassenamt"));
  b.FontHeight(20);
  b.FontUnderline(true);
  b.OutText(kLeft, 470, T(kDemoSenderLine));
  b.FontUnderline(false);
  b.Line(60, 1050, 50, 3, gdi::clBlack);   // fold marks
  b.Line(60, 2100, 50, 3, gdi::clBlack);
  b.Line(60, 1485, 80, 3, gdi::clBlack);   // punch mark
  b.Line(2720, 3, kBlue);
  b.FontHeight(22);
  const char* columns[3][3] = {
      {"Rathausplatz 1", "34567 Musterhausen", "Telefon 05555 123-0"},
      {"Sparkasse Musterhausen", "IBAN DE12 3456 7890 1234 5678 90", "BIC MUSTDE31XXX"},
      {"Öffnungszeiten", "Mo–Fr 8:00–12:00 Uhr", "Do 14:00–18:00 Uhr"}};
  // Three columns 560 units apart, at x 250, 810 and 1370, each with lines at y 2740, 2770 and
  // 2800, above the letters' footer at kFooterY.
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < 3; ++l) b.OutText(kLeft + c * 560, 2740 + l * 30, T(columns[c][l]));
}

// Follow pages: the skyline banner, a small sender line and the footer rule.
void TDemoGenerator::BuildFollowForm() {
  TJobBuilder& b = *fBuilder;
  fFollowForm = b.NewFormular(-1);
  b.DrawLinkBitmap(fLogoJpeg, 1490, 90, 360, 150);
  b.FontName("Arial");
  b.FontHeight(30);
  b.FontBold(true);
  b.OutText(kLeft, 100, T(kDemoSender));
  b.FontBold(false);
  b.Line(255, 2, kBlue);
  b.Line(2720, 3, kBlue);
}

// A SEPA transfer slip; only shown on the screen (it is printed on the
// pre-printed paper of the tray).
void TDemoGenerator::BuildSlipForm() {
  TJobBuilder& b = *fBuilder;
  fSlipForm = b.NewFormular(-1);
  // The form just added is the last in the list; switching off its printing leaves the slip
  // visible on screen only.
  fJob.FormularList().back()->SetFormularDoPrint(false);
  b.LineReal(0, kSlipTop, 2100, 0, gdi::clGray, psDash);
  b.Line(240, kSlipTop + 80, 1620, 640, kSlipTint);
  b.FontName("Arial");
  b.FontHeight(28);
  b.FontBold(true);
  b.OutText(kLeft, kSlipTop + 20, T("SEPA-Überweisung / Zahlschein"));
  b.FontBold(false);
  b.FontHeight(18);
  struct Box {
    int x, y, w;
    const char* label;
  };
  const Box boxes[] = {
      {kLeft, 2060, 1600, "Angaben zum Zahlungsempfänger: Name, Vorname/Firma"},
      {kLeft, 2160, 1600, "IBAN"},
      {kLeft, 2260, 700, "BIC des Kreditinstituts"},
      {1150, 2260, 700, "Betrag: Euro, Cent"},
      {kLeft, 2360, 1600, "Kunden-Referenznummer - Verwendungszweck"},
      {kLeft, 2460, 1600, "noch Verwendungszweck"},
      {kLeft, 2560, 1600, "Angaben zum Kontoinhaber: Name, Vorname/Firma, Ort"},
  };
  // For each box the label sits at the box's y. The top edge is 22 below it and the bottom edge 92
  // below it. The side lines run 73 long, from 22 to 95, and so cover the 3-unit bottom line.
  for (const Box& x : boxes) {
    b.OutText(x.x + 5, x.y - 2, T(x.label));
    b.Line(x.x, x.y + 22, x.w, 3, kSlipLine);
    b.Line(x.x, x.y + 92, x.w, 3, kSlipLine);
    b.Line(x.x, x.y + 22, 3, 73, kSlipLine);
    b.Line(x.x + x.w - 3, x.y + 22, 3, 73, kSlipLine);
  }
}

// ------------------------------------------------------------------ page parts

// Tray, page number placeholders and, on first pages, the document's data.
void TDemoGenerator::PageDecor(TDocState& d, bool first) {
  TJobBuilder& b = *fBuilder;
  TPage& page = b.CurrentPage();
  // Journals always take plain paper, and a first page takes the duplex or letterhead bin. A
  // follow page is set to plain paper only in simplex; a duplex follow page gets no bin here.
  if (d.journal) page.PageBins().SEQUENZNAME = kDemoBinPlain;
  else if (first) page.PageBins().SEQUENZNAME = d.info.duplex ? kDemoBinDuplex : kDemoBinLetterhead;
  else if (!d.info.duplex) page.PageBins().SEQUENZNAME = kDemoBinPlain;
  // This draw on d.rng happens on each follow page, so every page break shifts the document's
  // later random texts.
  if (!first && d.rng.Chance(3)) page.SetPageWatermark("ENTWURF");
  // Landscape journal pages put the footer 170 above their bottom edge; letters use the fixed
  // kFooterY, below the letterhead's bank lines.
  const int footer = d.journal ? page.FullPageHeight() - 170 : kFooterY;
  const int right = page.FullPageWidth() - 250;
  b.FontName("Arial");
  b.FontHeight(22);
  b.FontBold(false);
  b.FontItalic(false);
  b.OutTextForm(right, footer, T("Seite #DOC_PAGE von #DOC_PAGES"), 600, 2, kNoLimit);
  if (d.journal) b.OutText(kLeft, footer, T("Gedruckt von " + d.info.user.dbuser + " · #DOC_NAME"));
}

// Called from the page-break handler once the new page is current. Letters switch the page to the
// follow form and print the reference line at the fixed height 290, under the follow form's rule
// at 255, so the incoming y matters only for journals. While a table runs, its column titles are
// repeated; the return value is where the content goes on.
int TDemoGenerator::FollowPage(TDocState& d, int y) {
  TJobBuilder& b = *fBuilder;
  TPage& page = b.CurrentPage();
  if (d.letter) page.SetFormularNr(fFollowForm);
  PageDecor(d, false);
  b.FontName("Arial");
  b.FontHeight(24);
  b.FontBold(false);
  if (d.journal) {
    b.FontHeight(34);
    b.FontBold(true);
    y = b.OutText(kLeft, y, T(d.info.type.bezeichnung + " · Fortsetzung"));
    b.FontBold(false);
  } else {
    y = b.OutText(kLeft, 290, T("Kassenzeichen " + d.info.kassenzeichen + " · Kundennummer #DOC_DEBITOR · #DOC_DATUM"));
  }
  y += 40;
  if (d.inTable) y = ColumnTitles(d, y);
  return y;
}

// Letter titles fit portrait pages, and journal titles fit the landscape columns up to Saldo. The
// rule spans the page width less both margins, so it fits either orientation; the result is 20
// below the titles.
int TDemoGenerator::ColumnTitles(TDocState& d, int y) {
  TJobBuilder& b = *fBuilder;
  b.FontName("Arial");
  b.FontHeight(d.journal ? 28 : 36);
  b.FontBold(true);
  if (d.journal) {
    const char* titles[] = {"Nr.", "Datum", "Beleg", "Kassenzeichen", "Debitor", "Buchungstext"};
    const int xs[] = {kLeft, 400, 620, 820, 1130, 1330};
    for (int i = 0; i < 6; ++i) b.OutText(xs[i], y, T(titles[i]));
    b.OutTextForm(2200, y, "Soll", 300, 2, kNoLimit);
    b.OutTextForm(2450, y, "Haben", 300, 2, kNoLimit);
    y = b.OutTextForm(2720, y, "Saldo", 300, 2, kNoLimit);
  } else {
    b.OutText(kLeft, y, "Pos.");
    b.OutText(400, y, "Bezeichnung");
    b.OutText(1330, y, "Zeitraum");
    y = b.OutTextForm(kRight, y, T("Betrag €"), 400, 2, kNoLimit);
  }
  b.FontBold(false);
  b.Line(kLeft, y + 4, b.CurrentPage().FullPageWidth() - 2 * kLeft, 3, gdi::clBlack);
  return y + 20;
}

// Starts at 540, under the return-address line the letterhead prints at 470, so both stand in the
// window of the envelope.
int TDemoGenerator::AddressBlock(TDocState& d) {
  TJobBuilder& b = *fBuilder;
  b.FontName("Arial");
  b.FontHeight(40);
  b.FontBold(false);
  int y = 540;
  const auto lines = d.info.customer.AddressLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size()) b.FontBold(true);  // the town line stands out for the sorting office
    y = b.OutText(kLeft, y, T(lines[i]));
  }
  b.FontBold(false);
  return y;
}

int TDemoGenerator::InfoBlock(TDocState& d, int y) {
  TJobBuilder& b = *fBuilder;
  char ref[32];
  // inckey 12 gives the Code 128 text "D0000012".
  std::snprintf(ref, sizeof ref, "D%07d", d.info.inckey);
  b.OutBarCode(kInfoX, 400, 520, 80, gdi::clBlack, kColorNone, 4 /* Code 128 B */, ref, 0.0, true, false);
  b.FontName("Arial");
  b.FontHeight(30);
  const std::pair<const char*, std::string> rows[] = {
      {"Kassenzeichen:", d.info.kassenzeichen},
      {"Kundennummer:", "#DOC_DEBITOR"},
      {"Datum:", "#DOC_DATUM"},
      {"Sachbearbeitung:", d.info.user.name},
      {"Telefon:", "05555 123" + d.info.user.phone},
  };
  int row = y;
  for (const auto& [label, value] : rows)
    row = b.OutTextForm(kInfoX, row, T(std::string(label) + "<A260>" + value), 560, 0, kNoLimit);
  return row;
}

int TDemoGenerator::Paragraphs(TDocState& d, int y, int count, int maxSentences) {
  TJobBuilder& b = *fBuilder;
  b.FontName("Arial");
  b.FontHeight(40);
  for (int i = 0; i < count; ++i) {
    // Each paragraph is drawn fresh from the document's stream for its kind and wrapped to the
    // body width, with 25 units between paragraphs.
    y = b.OutTextForm(kLeft, y, T(DemoParagraph(d.rng, d.info.type.kind, maxSentences)), kBodyWidth, 3, -1);
    y += 25;
  }
  return y;
}

int TDemoGenerator::PositionsTable(TDocState& d, int y, int rows, int64_t& total) {
  TJobBuilder& b = *fBuilder;
  int year, month, day;
  DemoDateParts(d.info.datum, year, month, day);
  // column titles (repeated on follow pages by the page break handler)
  b.CheckMinimalSpace(y, 200, true);
  d.inTable = false;  // a page break right here must not print the titles twice
  y = ColumnTitles(d, y);
  d.inTable = true;
  b.FontHeight(36);
  for (int i = 1; i <= rows; ++i) {
    b.CheckMinimalSpace(y, 45, true);
    // Only statements get negative amounts, from 1000 to 90000 cents, when Chance(30) holds; every
    // other row draws from 500 to 120000 cents.
    const int64_t cents = d.info.type.kind == TDemoKind::Kontoauszug && d.rng.Chance(30)
                              ? -d.rng.Uniform(1000, 90000)
                              : d.rng.Uniform(500, 120000);
    // Adds to the caller's total, which is not reset here; BuildLetter passes 0.
    total += cents;
    // Quarters cycle with the row number: row 5 is the first quarter again.
    const int q = (i - 1) % 4 + 1;
    const TPage* rowPage = &b.CurrentPage();
    b.OutText(kLeft, y, std::to_string(i));
    b.OutText(1330, y, T(std::to_string(q) + ". Quartal " + std::to_string(year)));
    const int amountY = b.OutTextForm(kRight, y, T(cents < 0 ? "<ROT>" + DemoAmount(cents) + "<SCHWARZ>" : DemoAmount(cents)),
                                      400, 2, kNoLimit);
    // last: a wrapped text may run onto a new page
    const int below = b.OutTextForm(400, y, T(DemoPositionText(d.rng, d.info.type.kind)), 900, 0, -1);
    // If the wrapped description ran onto a new page, the amount's height belongs to the old page
    // and only the description's end counts; otherwise the row ends at the lower of the two.
    y = &b.CurrentPage() != rowPage ? below : std::max(below, amountY);
  }
  d.inTable = false;
  b.CheckMinimalSpace(y, 120, true);
  b.Line(1450, y + 5, 400, 3, gdi::clBlack);
  b.FontBold(true);
  b.OutText(1100, y + 20, T("Gesamtbetrag"));
  y = b.OutTextForm(kRight, y + 20, T(DemoAmount(total) + " €"), 400, 2, kNoLimit);
  b.FontBold(false);
  b.Line(1450, y + 4, 400, 2, gdi::clBlack);
  b.Line(1450, y + 10, 400, 2, gdi::clBlack);
  return y + 40;
}

int TDemoGenerator::Closing(TDocState& d, int y) {
  TJobBuilder& b = *fBuilder;
  // 300 units keep the greeting and the signature together on one page.
  b.CheckMinimalSpace(y, 300, true);
  b.FontName("Arial");
  b.FontHeight(40);
  y = b.OutText(kLeft, y + 10, T("Mit freundlichen Grüßen")) + 15;
  // Documents of the Kassenautomat get the machine note instead of a signature, seal and name.
  if (d.info.user.dbuser == "KASSE01") {
    b.FontItalic(true);
    y = b.OutTextForm(kLeft, y, T("Dieses Schreiben wurde maschinell erstellt und ist ohne Unterschrift gültig."),
                      kBodyWidth, 0, -1);
    b.FontItalic(false);
    return y + 30;
  }
  b.DrawMetaFile(DemoSignature(d.info.signatureVariant), kLeft, y, 360, 0);
  if (d.info.type.kind == TDemoKind::Bescheid) b.DrawExternalBitmap(kDemoSealKey, 700, y - 40, 200, 200);
  if (d.info.type.kind == TDemoKind::Mahnung && d.rng.Chance(30))
    b.DrawExternalBitmap(kDemoCouncilKey, 1200, y, 420, 140);
  y += 125;
  // Drops everything up to the first space, so "Frau Weber" prints "Weber". A name without a space
  // prints whole, since npos + 1 wraps to 0.
  y = b.OutText(kLeft, y, T(d.info.user.name.substr(d.info.user.name.find(' ') + 1)));
  return y + 30;
}

// The slip layer on the page and its fields; a new page when it does not fit.
void TDemoGenerator::PaymentSlip(TDocState& d, int& y, int64_t amount) {
  TJobBuilder& b = *fBuilder;
  // The space asked for is the height from kSlipTop to the page foot plus 20, so the text so far
  // must end above the slip area or the slip moves to a new page.
  b.CheckMinimalSpace(y, b.CurrentPage().PageFoot() - kSlipTop + 20, true);
  TPage& page = b.CurrentPage();
  // Added as a layer on whichever page is current after the check.
  page.AddFormularLayer(fSlipForm);
  b.FontName("Courier New");
  b.FontHeight(36);
  b.FontBold(true);
  const auto& c = d.info.customer;
  // Field texts sit 30 units below each box's y, inside its frame from 22 to 95: the box at 2060
  // takes the text at 2090.
  b.OutText(kLeft + 15, 2090, T(kDemoSender));
  b.OutText(kLeft + 15, 2190, "DE12345678901234567890");
  b.OutText(kLeft + 15, 2290, "MUSTDE31XXX");
  b.OutTextForm(1830, 2290, T(DemoAmount(amount)), 600, 2, kNoLimit);
  b.OutText(kLeft + 15, 2390, T("KZ " + d.info.kassenzeichen + " Kd #DOC_DEBITOR"));
  b.OutText(kLeft + 15, 2590, T((c.vorname.empty() ? c.name : c.vorname + " " + c.name) + ", " + c.ort));
  b.FontBold(false);
  // reference for the payment reader: kassenzeichen digits and cents, even length
  std::string digits;
  for (char ch : d.info.kassenzeichen)
    if (ch >= '0' && ch <= '9') digits += ch;
  char cents[16];
  std::snprintf(cents, sizeof cents, "%07lld", static_cast<long long>(std::max<int64_t>(0, amount) % 10000000));
  digits += cents;
  // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero.
  // "2023-0100000" gives 11 digits, and the 7 for the cents make 18. Negative amounts count as 0,
  // and larger ones keep only their last seven digits.
  if (digits.size() % 2) digits.insert(digits.begin(), '0');
  b.OutBarCode(1250, kSlipTop + 5, 600, 60, gdi::clBlack, kColorNone, 11 /* Interleaved 2 of 5 */, digits,
               0.0, false, false);
  y = kSlipTop;
}

// ------------------------------------------------------------------ documents

void TDemoGenerator::BuildLetter(TDocState& d) {
  TJobBuilder& b = *fBuilder;
  const TDemoKind kind = d.info.type.kind;
  const int extraPages = d.info.targetPages - 1;
  AddressBlock(d);
  InfoBlock(d, 560);
  int y = 990;
  b.FontName("Arial");
  b.FontHeight(44);
  b.FontBold(true);
  y = b.OutText(kLeft, y, T(DemoSubject(d.info)));
  b.FontBold(false);
  b.FontHeight(36);
  y = b.OutText(kLeft, y, T("Kassenzeichen " + d.info.kassenzeichen)) + 40;
  b.FontHeight(40);
  // Internal notes have no salutation.
  if (kind != TDemoKind::Vermerk) y = b.OutText(kLeft, y, T(d.info.customer.Salutation())) + 25;

  int64_t total = 0;
  const bool hasTable = kind == TDemoKind::Bescheid || kind == TDemoKind::Mahnung ||
                        kind == TDemoKind::Rechnung || kind == TDemoKind::Kontoauszug;
  if (hasTable) {
    // a one-page notice keeps room for the payment slip; a follow page takes about 50 rows
    const bool compact = extraPages == 0;
    y = Paragraphs(d, y, 1, compact ? 2 : 4);
    // Worked: targetPages 3 gives extraPages 2 and Uniform(3, 10) + 96 rows; a compact notice gets
    // Uniform(2, 4).
    const int rows = compact ? d.rng.Uniform(2, 4) : d.rng.Uniform(3, 10) + extraPages * 48;
    y = PositionsTable(d, y, rows, total);
    if (!compact) y = Paragraphs(d, y, d.rng.Uniform(1, 2));
  } else {
    // letters and notes grow by paragraphs: about 12 per follow page
    y = Paragraphs(d, y, d.rng.Uniform(2, 4) + extraPages * 12);
  }
  if (kind == TDemoKind::Anschreiben) {
    // 520 units hold the 440-high map and the gap that the 470 added below it leaves.
    b.CheckMinimalSpace(y, 520, true);
    b.DrawExternalBitmap(kDemoCityMapKey, kLeft, y, 600, 440);
    b.DrawLinkBitmap(fLogoJpeg, 900, y + 200, 480, 200);
    y += 470;
  }
  if (kind == TDemoKind::Bescheid) y = b.OutTextForm(kLeft, y + 10, T(DemoLegalNotice()), kBodyWidth, 3, -1) + 20;
  y = Closing(d, y);
  if (kind == TDemoKind::Rechnung) {
    // The invoice data carry the table's total in German form and the customer number, and are
    // stored under the name "XRechnung".
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice><ID>RE-" + d.info.kassenzeichen +
                            "</ID><IssueDate>" + DemoDateText(d.info.datum) + "</IssueDate><PayableAmount>" +
                            DemoAmount(total) + "</PayableAmount><BuyerReference>" +
                            std::to_string(d.info.customer.kundennummer) + "</BuyerReference></Invoice>\n";
    TMemoryStream data(xml);
    b.DataObject("XRechnung", &data);
  }
  // Statements have a table but no slip; the slip comes last so that it can take a page of its
  // own.
  if (kind == TDemoKind::Bescheid || kind == TDemoKind::Mahnung || kind == TDemoKind::Rechnung)
    PaymentSlip(d, y, total);
}

void TDemoGenerator::BuildJournal(TDocState& d) {
  TJobBuilder& b = *fBuilder;
  TPage& first = b.CurrentPage();
  const int right = first.FullPageWidth() - 250;
  b.FontName("Arial");
  b.FontHeight(50);
  b.FontBold(true);
  // The cash desk cycles from 01 to 03 with the index: index 7 gives "Kasse 02".
  int y = b.OutText(kLeft, 120, T("Buchungsjournal Kasse 0" + std::to_string(d.info.index % 3 + 1)));
  b.FontBold(false);
  b.FontHeight(30);
  y = b.OutText(kLeft, y, T("Buchungstag " + DemoDateText(d.info.datum) + " · Benutzer " + d.info.user.dbuser));
  // Code 128 C encodes digit pairs; 10000000 + inckey gives eight digits as long as inckey stays
  // below 90000000.
  b.OutBarCode(right - 500, 120, 500, 70, gdi::clBlack, kColorNone, 5 /* Code 128 C */,
               std::to_string(10000000 + d.info.inckey), 0.0, true, false);
  y = ColumnTitles(d, y + 20);
  // Set after the first titles, so breaks within the rows repeat them through FollowPage.
  d.inTable = true;
  b.FontHeight(28);
  b.FontBold(false);
  std::string csv = "Nr;Datum;Beleg;Kassenzeichen;Debitor;Text;Soll;Haben\r\n";
  const int rows = d.rng.Uniform(8, 20) + (d.info.targetPages - 1) * 40;
  for (int i = 1; i <= rows; ++i) {
    b.CheckMinimalSpace(y, 40, true);
    const bool debit = d.rng.Chance(55);
    const int64_t cents = d.rng.Uniform(100, 250000);
    // Debits raise the running balance and credits lower it; a negative balance prints red.
    d.balance += debit ? cents : -cents;
    const int debitor = kDemoFirstCustomer + d.rng.Uniform(0, std::max(1, fOptions.customerCount) - 1);
    char beleg[16], kz[24];
    // inckey 3 and row 7 give "B000307"; odd rows carry year 2024 in the Kassenzeichen, even rows
    // 2023.
    std::snprintf(beleg, sizeof beleg, "B%06d", d.info.inckey * 100 + i);
    std::snprintf(kz, sizeof kz, "%d-%07d", 2023 + i % 2, d.rng.Uniform(100000, 999999));
    const std::string date = DemoDateText(d.info.datum - d.rng.Uniform(0, 3));
    const std::string text = DemoBookingText(d.rng);
    const TPage* rowPage = &b.CurrentPage();
    b.OutText(kLeft, y, std::to_string(i));
    b.OutText(400, y, date);
    b.OutText(620, y, beleg);
    b.OutText(820, y, kz);
    b.OutText(1130, y, std::to_string(debitor));
    b.OutTextForm(2200, y, debit ? T(DemoAmount(cents)) : "", 300, 2, kNoLimit);
    b.OutTextForm(2450, y, debit ? "" : T(DemoAmount(cents)), 300, 2, kNoLimit);
    const std::string saldo = d.balance < 0 ? "<ROT>" + DemoAmount(d.balance) + "<SCHWARZ>" : DemoAmount(d.balance);
    const int saldoY = b.OutTextForm(2720, y, T(saldo), 300, 2, kNoLimit);
    const int below = b.OutTextForm(1330, y, T(text), 650, 0, -1);
    // As in PositionsTable, the saldo's height counts only while the row stayed on one page.
    y = &b.CurrentPage() != rowPage ? below : std::max(below, saldoY);
    // The CSV repeats each printed row with plain amounts, separated by semicolons and ended by CR
    // LF.
    csv += std::to_string(i) + ";" + date + ";" + beleg + ";" + kz + ";" + std::to_string(debitor) + ";" + text +
           ";" + (debit ? DemoAmount(cents) : "") + ";" + (debit ? "" : DemoAmount(cents)) + "\r\n";
  }
  d.inTable = false;
  b.CheckMinimalSpace(y, 100, true);
  b.Line(2420, y + 5, 300, 3, gdi::clBlack);
  b.FontBold(true);
  b.OutText(1330, y + 20, T("Endsaldo"));
  b.OutTextForm(2720, y + 20, T(DemoAmount(d.balance) + " €"), 400, 2, kNoLimit);
  b.FontBold(false);
  // Converted to code page 1252 like the printed texts before it is attached as "Journal.csv".
  TMemoryStream data(T(csv));
  b.DataObject("Journal.csv", &data);
}

int TDemoGenerator::AddDocument(int index) { return AddDocument(DemoDocumentInfo(fSeed, index, fOptions)); }

int TDemoGenerator::AddDocument(const TDemoDocumentInfo& info) {
  EnsureJobParts();
  TDocState d(info);
  d.journal = info.type.kind == TDemoKind::Buchungsjournal;
  d.letter = !d.journal;
  // Points fDoc at this state for the page-break handler and clears it on every way out of the
  // method, exceptions included, so the handler never sees a destroyed state.
  struct TCurrentDoc {
    TDocState*& slot;
    ~TCurrentDoc() { slot = nullptr; }
  } current{fDoc = &d};

  // The count before and after gives the pages this document added, including those made by page
  // breaks.
  const int pagesBefore = fJob.Count();
  const std::string name = d.journal ? info.type.bezeichnung + " " + DemoDateText(info.datum)
                                     : info.type.bezeichnung + " " + info.kassenzeichen + " " + info.customer.name;
  TPage* page = fBuilder->NewPage(1, d.letter ? fLetterForm : -1, T(name), true);
  page->SetOrientation(d.journal ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
  page->SetDocumentDebitor(d.journal ? -1 : info.customer.kundennummer);
  page->SetDocumentDatum(info.datum);
  if (info.copyWatermark) page->SetDokumentWatermark("KOPIE");
  if (info.draftPage) page->SetPageWatermark("ENTWURF");
  fBuilder->TextFont_StackClear();
  // PageDecor runs here for the first page; follow pages get it through FollowPage.
  PageDecor(d, true);
  if (d.journal) BuildJournal(d);
  else BuildLetter(d);
  return fJob.Count() - pagesBefore;
}

// ------------------------------------------------------------------ entry points

std::string GenerateDemoDocument(const TDemoDocumentInfo& info, const TDemoOptions& options) {
  // A fresh job, so the saved document carries its own forms, pictures and sequences.
  TDruckJob job;
  TDemoGenerator gen(job, info.seed, options);
  gen.AddDocument(info);
  TMemoryStream body;
  job.SaveDocumentToStream(body, 1);
  return std::string(body.View());
}

std::string GenerateDemoDocument(uint64_t seed, int index, const TDemoOptions& options) {
  return GenerateDemoDocument(DemoDocumentInfo(seed, index, options), options);
}

int GenerateDemoJob(TDruckJob& job, uint64_t seed, int documents, const TDemoOptions& options,
                    const std::function<void(double)>& progress) {
  TDemoGenerator gen(job, seed, options);
  int pages = 0;
  for (int i = 0; i < documents; ++i) {
    pages += gen.AddDocument(i);
    // Reports every 50 documents and after the last one; with zero documents the loop never runs,
    // so nothing divides by zero. A final call with 0 follows the loop.
    if (progress && (i % 50 == 49 || i + 1 == documents)) progress(double(i + 1) / documents);
  }
  if (progress) progress(0);
  return pages;
}

}  // namespace kesp
