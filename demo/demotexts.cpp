/*
 * Supplies the German text of the demo documents: fixed sentence pools per document kind, position
 * texts for tables and booking texts for journals. DemoParagraph and the position and booking
 * pickers draw from the caller's TDemoRandom, so the same stream always yields the same words.
 * Each call advances that stream, so adding or removing a call changes every later draw from it.
 * DemoSubject draws nothing and derives the subject from the document's kind and date, and
 * DemoLegalNotice returns one fixed paragraph. Inline codes in angle brackets are part of the
 * strings and pass through unchanged.
 */
#include "demo/demotexts.h"

#include <algorithm>
#include <utility>

#include "demo/demorandom.h"

namespace kesp {

namespace {

// Sentences() takes distinct entries, so a paragraph of this kind holds at most these eight
// sentences; the following pools hold seven, six, seven, three and three.
const char* const kNoticeSentences[] = {
    "Auf Grund der Satzung über die Erhebung von Grundbesitzabgaben wird für das oben genannte Grundstück folgende Festsetzung getroffen.",
    "Die Abgaben werden zu den angegebenen <F+>Fälligkeitsterminen<F-> erhoben und sind ohne weitere Aufforderung zu zahlen.",
    "Bemessungsgrundlage ist der vom Finanzamt festgesetzte Messbetrag in Verbindung mit dem gültigen Hebesatz.",
    "Änderungen gegenüber dem Vorjahr ergeben sich aus der Neufestsetzung der Gebührensätze für Abfall und Abwasser.",
    "Bitte geben Sie bei allen Zahlungen stets das <U+>Kassenzeichen<U-> an, damit Ihre Zahlung zugeordnet werden kann.",
    "Soweit Sie uns ein SEPA-Lastschriftmandat erteilt haben, werden die Beträge zu den Fälligkeiten von Ihrem Konto abgebucht.",
    "Dieser Bescheid gilt bis zur Bekanntgabe eines neuen Bescheides auch für die folgenden Jahre (Dauerbescheid).",
    "Für die Berechnung der Niederschlagswassergebühr wurde eine versiegelte Fläche von 148 m² zu Grunde gelegt.",
};
const char* const kReminderSentences[] = {
    "Bei der Durchsicht unserer Konten haben wir festgestellt, dass die unten aufgeführten Beträge noch nicht beglichen wurden.",
    "Wir bitten Sie, den <ROT>rückständigen Betrag<SCHWARZ> innerhalb von <MARK 14 Tage> auf eines unserer Konten zu überweisen.",
    "Sollte sich Ihre Zahlung mit diesem Schreiben überschnitten haben, betrachten Sie diese Mahnung bitte als gegenstandslos.",
    "Nach Ablauf der Frist müssen wir ohne weitere Ankündigung <F+>Vollstreckungsmaßnahmen<F-> einleiten, die mit zusätzlichen Kosten verbunden sind.",
    "Gemäß § 240 der Abgabenordnung werden für jeden angefangenen Monat der Säumnis Säumniszuschläge in Höhe von 1 % erhoben.",
    "Die Mahngebühr wurde nach der Kostenordnung zum Verwaltungsvollstreckungsgesetz festgesetzt.",
    "Wenn Sie Fragen zu den einzelnen Forderungen haben, erreichen Sie uns zu den unten genannten Öffnungszeiten.",
};
const char* const kInvoiceSentences[] = {
    "Für die im Leistungszeitraum erbrachten Leistungen erlauben wir uns, Ihnen folgende Beträge in Rechnung zu stellen.",
    "Die Rechnung ist innerhalb von <F+>30 Tagen<F-> nach Rechnungsdatum ohne Abzug zur Zahlung fällig.",
    "Die Leistungen sind nach § 2b UStG nicht steuerbar; Umsatzsteuer wird daher nicht ausgewiesen.",
    "Eine elektronische Fassung dieser Rechnung im Format <K+>XRechnung<K-> ist diesem Dokument beigefügt.",
    "Die Nutzungsentgelte für das Bürgerhaus richten sich nach der Entgeltordnung in der jeweils gültigen Fassung.",
    "Reklamationen richten Sie bitte unter Angabe der Rechnungsnummer an die zuständige Sachbearbeitung.",
};
const char* const kLetterSentences[] = {
    "vielen Dank für Ihr Schreiben, das wir mit Interesse gelesen haben.",
    "Zu Ihrer Anfrage bezüglich der Ratenzahlung können wir Ihnen folgendes mitteilen:",
    "Unter den gegebenen Umständen sind wir bereit, einer Zahlung in <F+>monatlichen Raten<F-> zuzustimmen.",
    "Die erste Rate ist zum 15. des kommenden Monats fällig, die weiteren jeweils zum 15. der Folgemonate.",
    "Bitte beachten Sie, dass bei Nichteinhaltung der Ratenvereinbarung der gesamte Restbetrag sofort fällig wird.",
    "Einen Lageplan des Rathauses und der Parkmöglichkeiten haben wir diesem Schreiben beigefügt.",
    "Für ein persönliches Gespräch stehen wir Ihnen gern nach vorheriger Terminvereinbarung zur Verfügung.",
};
const char* const kStatementSentences[] = {
    "Nachstehend erhalten Sie eine Übersicht über alle Buchungen auf Ihrem Kundenkonto im genannten Zeitraum.",
    "Ein positiver Saldo bedeutet eine Forderung der Stadtkasse, ein negativer Saldo ein Guthaben zu Ihren Gunsten.",
    "Bitte prüfen Sie die Aufstellung; Einwendungen sind innerhalb von vier Wochen schriftlich zu erheben.",
};
const char* const kNoteSentences[] = {
    "Rücksprache mit dem Kunden am Telefon: Zahlung wurde für Ende des Monats zugesagt.",
    "Vorgang zur Wiedervorlage in vier Wochen; bis dahin keine weiteren Mahnschritte.",
    "Die Anschrift wurde nach Auskunft des Einwohnermeldeamts berichtigt.",
};

// Position texts are drawn with replacement through Pick, so a table may repeat a position; there
// are nine notice, eight invoice and seven statement texts.
const char* const kNoticePositions[] = {"Grundsteuer B", "Abfallgebühr 120 l Restmüll", "Abfallgebühr Biotonne",
                                        "Schmutzwassergebühr", "Niederschlagswassergebühr", "Straßenreinigung",
                                        "Winterdienst", "Hundesteuer (1 Hund)", "Zweitwohnungsteuer"};
const char* const kInvoicePositions[] = {"Nutzungsentgelt Bürgerhaus, großer Saal", "Reinigungspauschale",
                                         "Ausleihe Festzeltgarnituren (10 Stück)", "Kopien aus dem Stadtarchiv",
                                         "Verwaltungsgebühr Ausweisdokument", "Standgebühr Wochenmarkt",
                                         "Parkausweis für Anwohner", "Friedhofsgebühr Grabpflege"};
const char* const kStatementPositions[] = {"Zahlung, vielen Dank", "Sollstellung Grundbesitzabgaben",
                                           "Säumniszuschlag", "Mahngebühr", "Erstattung Überzahlung",
                                           "Lastschrift", "Rücklastschrift mit Bankgebühr"};
const char* const kBookingTexts[] = {
    "Barzahlung Kasse", "Überweisung Sparkasse Musterhausen", "Lastschrifteinzug Sammelbuchung",
    "Rückbuchung mangels Deckung", "Umbuchung auf Kassenzeichen", "Verrechnung Guthaben mit Forderung",
    "Erstattung an Abgabepflichtige", "Säumniszuschläge Monatslauf", "EC-Kartenzahlung Bürgerbüro",
    "Zahlung aus Vollstreckung"};

// count different sentences of the pool, in random order.
template <size_t N>
std::string Sentences(TDemoRandom& r, const char* const (&pool)[N], int count) {
  // order holds pool indices; slots before i are the sentences already used, the rest are still
  // free to draw.
  size_t order[N];
  for (size_t i = 0; i < N; ++i) order[i] = i;
  std::string out;
  // Partial Fisher–Yates shuffle: step i swaps a random not-yet-used index into slot i, so no
  // sentence repeats. A count above N stops at N, and a count of zero gives an empty string.
  // Example with the three statement sentences and count 2: i=0 draws from 0..2, i=1 from 1..2,
  // two draws in all.
  for (size_t i = 0; i < N && i < static_cast<size_t>(count); ++i) {
    std::swap(order[i], order[static_cast<size_t>(r.Uniform(static_cast<int>(i), static_cast<int>(N) - 1))]);
    // One space separates sentences; none goes before the first.
    if (!out.empty()) out += ' ';
    out += pool[order[i]];
  }
  return out;
}

}  // namespace

// No random draw: the subject follows from kind, date and document fields alone. A reminder
// becomes a second reminder when its day of month is divisible by three, e.g. day 12 gives "2.
// Mahnung" and day 13 "Mahnung"; a notice appends the year, an invoice the kassenzeichen after
// "RE-".
std::string DemoSubject(const TDemoDocumentInfo& d) {
  int y, m, day;
  DemoDateParts(d.datum, y, m, day);
  switch (d.type.kind) {
    case TDemoKind::Bescheid: return d.type.bezeichnung + " " + std::to_string(y);
    case TDemoKind::Mahnung: return (day % 3 == 0 ? "2. " : "") + std::string("Mahnung");
    case TDemoKind::Rechnung: return "Rechnung Nr. RE-" + d.kassenzeichen;
    case TDemoKind::Anschreiben: return "Ihr Antrag auf Ratenzahlung";
    case TDemoKind::Kontoauszug: return "Kontoauszug zum Kundenkonto";
    case TDemoKind::Buchungsjournal: return "Buchungsjournal";
    case TDemoKind::Vermerk: return "Aktenvermerk";
  }
  // Reached only for a kind value outside the listed enumerators; the type's own name then serves
  // as subject.
  return d.type.bezeichnung;
}

// Draws the sentence count first, then one value per sentence. The lower bound is 2 unless
// maxSentences is smaller: maxSentences 4 gives 2..4 sentences, maxSentences 1 exactly one. A
// shorter pool caps the count, so a statement paragraph asked for 4 carries 3.
std::string DemoParagraph(TDemoRandom& r, TDemoKind kind, int maxSentences) {
  const int n = r.Uniform(std::min(2, maxSentences), maxSentences);
  switch (kind) {
    case TDemoKind::Bescheid: return Sentences(r, kNoticeSentences, n);
    case TDemoKind::Mahnung: return Sentences(r, kReminderSentences, n);
    case TDemoKind::Rechnung: return Sentences(r, kInvoiceSentences, n);
    case TDemoKind::Anschreiben: return Sentences(r, kLetterSentences, n);
    case TDemoKind::Kontoauszug: return Sentences(r, kStatementSentences, n);
    // Journals and file notes share the note pool.
    case TDemoKind::Buchungsjournal:
    case TDemoKind::Vermerk: return Sentences(r, kNoteSentences, n);
  }
  // Only for kind values outside the enumerators; the count has already been drawn, but no
  // sentences are.
  return {};
}

// Fixed text without a random draw, so placing it does not shift any stream.
std::string DemoLegalNotice() {
  return "<F+>Rechtsbehelfsbelehrung:<F-> Gegen diesen Bescheid kann innerhalb eines Monats nach "
         "Bekanntgabe Klage beim Verwaltungsgericht Musterstadt, Justizstraße 12, 34500 Musterstadt, "
         "schriftlich oder zur Niederschrift des Urkundsbeamten der Geschäftsstelle erhoben werden. "
         "Die Klage kann auch in elektronischer Form nach Maßgabe des § 55a der "
         "Verwaltungsgerichtsordnung eingereicht werden. <K+>Hinweis:<K-> Die Einlegung eines "
         "Rechtsbehelfs hat keine aufschiebende Wirkung; die festgesetzten Beträge sind daher "
         "fristgerecht zu zahlen.";
}

// Reminders share the statement positions; every kind not named here, including letters, journals
// and notes, gets notice positions.
std::string DemoPositionText(TDemoRandom& r, TDemoKind kind) {
  switch (kind) {
    case TDemoKind::Rechnung: return r.Pick(kInvoicePositions);
    case TDemoKind::Kontoauszug:
    case TDemoKind::Mahnung: return r.Pick(kStatementPositions);
    default: return r.Pick(kNoticePositions);
  }
}

// One uniform draw among the ten booking texts.
std::string DemoBookingText(TDemoRandom& r) { return r.Pick(kBookingTexts); }

}  // namespace kesp
