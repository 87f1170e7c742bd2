/*
 * Derives the demo world from a seed: fixed tables of names, companies, towns and streets, the
 * document types and users, and a record for each customer number or document index. DemoCustomer
 * and DemoDocumentInfo each build a fresh TDemoRandom from the seed plus a stream number, so a
 * customer looks the same whichever document draws it. DemoDocumentInfo calls DemoCustomer for the
 * number it picks. DemoDateParts, DemoDateText and DemoAmount turn day numbers and cents into
 * German text.
 */
#include "demo/demodata.h"

#include <cstdio>

#include "demo/demorandom.h"

namespace kesp {

const char* const kDemoSender = "Stadtkasse Musterhausen";
const char* const kDemoSenderLine = "Stadtkasse Musterhausen · Rathausplatz 1 · 34567 Musterhausen";

namespace {

// Streams of the random generator, so that customers and documents of one
// seed never share numbers.
constexpr uint64_t kCustomerStream = 0x10000000ull;
constexpr uint64_t kDocumentStream = 0x20000000ull;

const char* const kMaleNames[] = {"Thomas", "Michael", "Andreas", "Stefan", "Jürgen", "Klaus", "Peter",
                                  "Hans-Jürgen", "Uwe", "Frank", "Jörg", "Matthias", "Sebastian",
                                  "Lukas", "Mehmet", "Karl-Heinz", "Günter", "Dieter", "Björn", "Jan"};
const char* const kFemaleNames[] = {"Sabine", "Petra", "Andrea", "Claudia", "Monika", "Birgit", "Ursula",
                                    "Anna-Lena", "Jutta", "Katharina", "Sophie", "Müjgan", "Renate",
                                    "Gabriele", "Ingrid", "Lea", "Dörte", "Maria", "Hannelore", "Elif"};
const char* const kLastNames[] = {
    "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz",
    "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schröder", "Neumann",
    "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann", "Lange", "Schmitt", "Werner",
    "Krause", "Meier", "Lehmann", "Köhler", "Öztürk", "Yilmaz", "Groß", "Weiß", "Jäger", "Böhm",
    "von der Heide", "Meyer-Lüdenscheidt", "Nowak"};
const char* const kCompanies[] = {
    "Bäckerei Sonnenschein GmbH", "Autohaus Müller & Söhne KG", "Grünwald Immobilien GbR",
    "Elektro Krause e.K.", "Praxis Dr. med. Weiß", "Schreinerei Holzwurm GmbH",
    "Café am Markt UG (haftungsbeschränkt)", "Wohnungsbaugesellschaft Musterhausen mbH",
    "Ev. Kirchengemeinde St. Martin", "Sportverein Blau-Weiß 1921 e.V."};

// Towns with postcode and districts.
struct Town {
  const char* plz;
  const char* ort;
  std::vector<const char*> ortsteile;
};
// An empty district string is a valid pick and means the address has no district; AddressLines
// then adds no hyphen.
const Town kTowns[] = {
    {"34567", "Musterhausen", {"", "Nord", "Süd", "Altstadt", "Oberdorf"}},
    {"34568", "Musterhausen", {"Unterbach", "Kirchheim", ""}},
    {"34570", "Bergfelden", {"", "Talmühle"}},
    {"34575", "Neustadt an der Aue", {"", "Auenwald", "Hohe Wiese"}},
    {"34576", "Grünau", {""}},
    {"34580", "Wiesental", {"", "Kleinwiesen", "Großwiesen"}},
};
const char* const kStreets[] = {
    "Hauptstraße", "Bahnhofstraße", "Kirchweg", "Am Rathaus", "Lindenallee", "Gartenstraße",
    "Schulstraße", "Mühlenweg", "Goethestraße", "Schillerplatz", "An der Aue", "Rosenweg",
    "Industriestraße", "Im Winkel", "Alte Dorfstraße", "Friedrich-Ebert-Straße", "Marktplatz",
    "Zum Sportplatz", "Große Bleiche", "Ährenfeld"};

// Draws the number first, then a form weighted out of 100: plain 70, letter suffix 14, range 8,
// spaced capital 4, slash 4. A range stays ascending: n 7 with an extra 2 gives "7-9".
std::string HouseNumber(TDemoRandom& r) {
  const int n = r.Uniform(1, 140);
  switch (r.Weighted({70, 14, 8, 4, 4})) {
    case 0: return std::to_string(n);
    case 1: return std::to_string(n) + static_cast<char>('a' + r.Uniform(0, 3));    // 12a
    case 2: return std::to_string(n) + "-" + std::to_string(n + r.Uniform(1, 4));  // 7-9
    case 3: return std::to_string(n) + " " + static_cast<char>('A' + r.Uniform(0, 2));  // 3 B
    default: return std::to_string(n) + "/" + std::to_string(r.Uniform(1, 3));     // 5/1
  }
}

}  // namespace

// The weights sum to 100 and are the relative frequencies DemoDocumentInfo draws with, so key 100
// is chosen with weight 22 and key 90 with weight 2.
const std::vector<TDemoDocumentType>& DemoDocumentTypes() {
  static const std::vector<TDemoDocumentType> types = {
      {90, "Interner Vermerk", TDemoKind::Vermerk, 2},
      {100, "Grundbesitzabgabenbescheid", TDemoKind::Bescheid, 22},
      {101, "Mahnung", TDemoKind::Mahnung, 20},
      {102, "Rechnung", TDemoKind::Rechnung, 18},
      {103, "Anschreiben", TDemoKind::Anschreiben, 14},
      {104, "Kontoauszug", TDemoKind::Kontoauszug, 14},
      {105, "Buchungsjournal", TDemoKind::Buchungsjournal, 6},
      {106, "Gewerbesteuerbescheid", TDemoKind::Bescheid, 4},
  };
  return types;
}

// The last entry must stay the Kassenautomat: DemoDocumentInfo hands reminders to
// DemoUsers().back(), and Closing recognises the same user by the dbuser KASSE01.
const std::vector<TDemoUser>& DemoUsers() {
  static const std::vector<TDemoUser> users = {
      {"WEBER", "Frau Weber", "-231"},      {"HOFFMANN", "Herr Hoffmann", "-232"},
      {"OEZTUERK", "Frau Öztürk", "-245"},  {"BECKER", "Herr Becker", "-240"},
      {"SCHULZ", "Frau Schulz", "-233"},    {"KASSE01", "Kassenautomat", "-200"},
  };
  return users;
}

std::string TDemoCustomer::Salutation() const {
  if (anrede == "Herrn") return "Sehr geehrter Herr " + name + ",";
  if (anrede == "Frau") return "Sehr geehrte Frau " + name + ",";
  if (anrede == "Eheleute") return "Sehr geehrte Eheleute " + name + ",";
  return "Sehr geehrte Damen und Herren,";
}

std::vector<std::string> TDemoCustomer::AddressLines() const {
  std::vector<std::string> lines;
  lines.push_back(anrede);
  // A company has no vorname, so its line is the name alone; Eheleute carry both first names in
  // vorname, giving "Sabine und Thomas Müller".
  lines.push_back(vorname.empty() ? name : vorname + " " + name);
  lines.push_back(strasse + " " + hausnummer);
  lines.push_back(plz + " " + ort + (ortsteil.empty() ? "" : "-" + ortsteil));
  return lines;
}

// The stream depends only on seed and customer number, so the same pair always gives the same
// customer, however many documents ask for it. The weights 42, 38, 12 and 8 choose man, woman,
// company or couple.
TDemoCustomer DemoCustomer(uint64_t seed, int kundennummer) {
  TDemoRandom r(seed, kCustomerStream + static_cast<uint64_t>(kundennummer));
  TDemoCustomer c;
  c.kundennummer = kundennummer;
  switch (r.Weighted({42, 38, 12, 8})) {
    case 0:
      c.anrede = "Herrn";
      c.vorname = r.Pick(kMaleNames);
      c.name = r.Pick(kLastNames);
      break;
    case 1:
      c.anrede = "Frau";
      c.vorname = r.Pick(kFemaleNames);
      c.name = r.Pick(kLastNames);
      break;
    case 2:
      c.anrede = "Firma";
      c.name = r.Pick(kCompanies);
      break;
    default:
      c.anrede = "Eheleute";
      c.vorname = std::string(r.Pick(kFemaleNames)) + " und " + r.Pick(kMaleNames);
      c.name = r.Pick(kLastNames);
      break;
  }
  const Town& town = r.Pick(kTowns);
  c.strasse = r.Pick(kStreets);
  c.hausnummer = HouseNumber(r);
  c.plz = town.plz;
  c.ort = town.ort;
  c.ortsteil = r.Pick(town.ortsteile);
  return c;
}

// Every field is drawn in a fixed order from the document's own stream; adding, removing or
// reordering a draw changes all later fields for existing seeds and indexes.
TDemoDocumentInfo DemoDocumentInfo(uint64_t seed, int index, const TDemoOptions& o) {
  TDemoRandom r(seed, kDocumentStream + static_cast<uint64_t>(index));
  TDemoDocumentInfo d;
  d.seed = seed;
  d.index = index;
  d.inckey = index + 1;
  std::vector<int> weights;
  for (const auto& t : DemoDocumentTypes()) weights.push_back(t.weight);
  d.type = DemoDocumentTypes()[r.Weighted(weights)];
  // By short-circuit, Chance is drawn only for reminders; when it holds, the reminder goes to the
  // last user, the Kassenautomat; otherwise any user is picked.
  d.user = d.type.kind == TDemoKind::Mahnung && r.Chance(60) ? DemoUsers().back() : r.Pick(DemoUsers());
  // max(1, …) keeps the range non-empty: a dayCount of 0 or less puts every document on firstDay.
  // The customer number below uses the same guard.
  d.datum = o.firstDay + r.Uniform(0, std::max(1, o.dayCount) - 1);
  d.secondsOfDay = r.Uniform(7 * 3600, 18 * 3600);
  d.customer = DemoCustomer(seed, kDemoFirstCustomer + r.Uniform(0, std::max(1, o.customerCount) - 1));
  const int maxPages = std::max(1, o.maxPages);
  // The first six weights favour short documents. resize cuts them for a smaller maxPages or pads
  // them with weight 2: maxPages 3 gives {40,25,15}, and maxPages 8 adds two weights of 2. The
  // drawn index plus one is the page count.
  std::vector<int> pageWeights = {40, 25, 15, 10, 6, 4};
  pageWeights.resize(static_cast<size_t>(maxPages), 2);
  d.targetPages = static_cast<int>(r.Weighted(pageWeights)) + 1;
  if (d.type.kind == TDemoKind::Anschreiben || d.type.kind == TDemoKind::Vermerk)
    d.targetPages = std::min(d.targetPages, 2);
  d.copyWatermark = r.Chance(10);
  d.draftPage = r.Chance(5);
  d.duplex = d.targetPages > 1 && r.Chance(35);
  d.signatureVariant = r.Uniform(0, 3);
  int year, month, day;
  DemoDateParts(d.datum, year, month, day);
  char buf[32];
  // Year of the document date, then 100000 + index in seven digits: index 0 on 01.01.2023 gives
  // "2023-0100000".
  std::snprintf(buf, sizeof buf, "%04d-%07d", year, 100000 + index);
  d.kassenzeichen = buf;
  return d;
}

// Shifts the day count to a calendar whose years begin on 1 March, so leap days fall at a year's
// end, then splits it into 400-year eras of 146097 days. Worked: datum 44927 gives z 738826, era
// 5, doe 8341, yoe 22, doy 306 and mp 10. That makes day 1, month 1 and year 22 + 2000 + 1 = 2023,
// that is 01.01.2023.
void DemoDateParts(int datum, int& year, int& month, int& day) {
  // civil date of a day count (days since 1970-01-01 = datum - 25569)
  int z = datum - 25569 + 719468;
  // Rounds down for days before the shifted epoch; plain division would round towards zero.
  // January and February belong to the previous shifted year, hence the added one at the end.
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = yoe + era * 400 + (month <= 2);
}

std::string DemoDateText(int datum) {
  int y, m, d;
  DemoDateParts(datum, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

// Groups the euro digits in threes from the right: 123456789 cents give euros "1234567", with dots
// before indexes 1 and 4, and so "1.234.567,89". A minus goes in front of the grouped digits.
std::string DemoAmount(int64_t cents) {
  const bool negative = cents < 0;
  uint64_t v = static_cast<uint64_t>(negative ? -cents : cents);
  std::string euros = std::to_string(v / 100);
  std::string grouped;
  for (size_t i = 0; i < euros.size(); ++i) {
    if (i > 0 && (euros.size() - i) % 3 == 0) grouped += '.';
    grouped += euros[i];
  }
  char rest[8];
  std::snprintf(rest, sizeof rest, ",%02u", static_cast<unsigned>(v % 100));
  return (negative ? "-" : "") + grouped + rest;
}

}  // namespace kesp
