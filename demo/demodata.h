#pragma once
// The made-up world of the demo documents: the sender (a municipal treasury),
// its customers with German addresses, document types, users and dates.
// Everything is derived from a seed, the same on every platform. Texts are
// UTF-8 here; the documents store them as code page 1252.
#include <cstdint>
#include <string>
#include <vector>

namespace kesp {

// What a document looks like.
enum class TDemoKind {
  Bescheid,          // notice of charges, with payment slip
  Mahnung,           // reminder with fees, payment slip
  Rechnung,          // invoice with an e-invoice data container, payment slip
  Anschreiben,       // plain letter
  Kontoauszug,       // statement of account (table)
  Buchungsjournal,   // accounting journal, landscape pages, no letterhead
  Vermerk,           // internal note (type below 100: not offered in the reprint wizard)
};

struct TDemoDocumentType {
  int inckey;               // DOCUMENTTYPES.INCKEY
  std::string bezeichnung;  // DOCUMENTTYPES.BEZEICHNUNG
  TDemoKind kind;
  int weight;               // how often it occurs
};

// All document types, in key order.
const std::vector<TDemoDocumentType>& DemoDocumentTypes();
// The users that produce documents (DOCUMENTS.DBUSER) and their clerks' names.
struct TDemoUser {
  std::string dbuser;
  std::string name;   // "Frau Weber"
  std::string phone;  // extension
};
const std::vector<TDemoUser>& DemoUsers();

// A customer (GWA_KUNDEN row and address block).
struct TDemoCustomer {
  int kundennummer = 0;
  std::string anrede;  // "Herrn", "Frau", "Firma", "Eheleute"
  std::string vorname, name;  // a company has its name in name and no first name
  std::string strasse, hausnummer, plz, ort, ortsteil;  // house number with suffix: "12a", "7-9"
  // "Sehr geehrter Herr Müller," ...
  std::string Salutation() const;
  // The lines of the address block (name lines, street, town).
  std::vector<std::string> AddressLines() const;
};

// Customer numbers run from 10001 on.
constexpr int kDemoFirstCustomer = 10001;
TDemoCustomer DemoCustomer(uint64_t seed, int kundennummer);

struct TDemoOptions {
  int customerCount = 400;      // customers the documents are spread over
  int firstDay = 44927;         // 01.01.2023 as days since 30.12.1899
  int dayCount = 730;           // dates fall into firstDay .. firstDay + dayCount - 1
  int maxPages = 6;             // documents have 1 .. maxPages pages (about)
  bool embedOutsidePictures = true;  // save outside pictures into the file
};

// Everything about document index (0-based) of a seed, before it is built.
struct TDemoDocumentInfo {
  uint64_t seed = 0;
  int index = 0;
  int inckey = 0;            // DOCUMENTS.INCKEY (index + 1)
  TDemoDocumentType type;
  TDemoUser user;
  int datum = 0;             // days since 30.12.1899
  int secondsOfDay = 0;      // time of creation
  TDemoCustomer customer;
  int targetPages = 1;       // the size it is built for (the result may differ by one)
  bool copyWatermark = false;   // document watermark "KOPIE"
  bool draftPage = false;       // a page watermark "ENTWURF" on the first page
  bool duplex = false;          // printed on both sides
  int signatureVariant = 0;
  std::string kassenzeichen;    // reference number "2023-0004711"
};
TDemoDocumentInfo DemoDocumentInfo(uint64_t seed, int index, const TDemoOptions& options = {});

// Day number (days since 30.12.1899) as "dd.MM.yyyy" and back to its parts.
std::string DemoDateText(int datum);
void DemoDateParts(int datum, int& year, int& month, int& day);

// Amounts in the German form: "1.234,56".
std::string DemoAmount(int64_t cents);

// The sender.
extern const char* const kDemoSender;       // "Stadtkasse Musterhausen"
extern const char* const kDemoSenderLine;   // return address line of the window envelope

// Outside pictures of the demo client (MAND_IMAGES: base key, sub key, file bytes).
struct TDemoOutsidePicture {
  int baseKey;
  int subKey;
  std::string bytes;  // a BMP or JPEG file
};
constexpr int kDemoSealKey = 7001;       // official seal (two versions)
constexpr int kDemoCouncilKey = 7002;    // signature of the treasurer
constexpr int kDemoCityMapKey = 7003;    // map of the town hall
std::vector<TDemoOutsidePicture> DemoOutsidePictures();

}  // namespace kesp
