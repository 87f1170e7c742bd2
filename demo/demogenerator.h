#pragma once
// Demo documents as operators reprint them: notices, reminders, invoices,
// letters, statements and landscape accounting journals of a municipal
// treasury, one to six pages, built through the page building interface.
//
// They carry a letterhead form, a payment-slip form drawn only on screen,
// the shared logo (bitmap and JPEG), a signature metafile, the address block,
// tables, wrapped paragraphs with inline codes, page placeholders, barcodes,
// document and page watermarks, debitor numbers and dates, tray sequence
// names with the PCL tray and duplex sequences in the job's table, an
// e-invoice data container and outside pictures by key.
//
// The same seed and index always give the same document.
//
//   // a database blob (bare job body) for document 17:
//   std::string body = GenerateDemoDocument(seed, 17);
//   // a whole job:
//   TDruckJob job;
//   GenerateDemoJob(job, seed, 500);
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "demo/demodata.h"

namespace kesp {

class TDruckJob;
class TJobBuilder;
class TPage;

// The printer drivers and tray names the job's sequence table knows.
extern const char* const kDemoDrivers[2];    // "Generic PCL Laser Printer", "HP Universal Printing PCL 6"
extern const char* const kDemoBinLetterhead; // "Briefbogen"
extern const char* const kDemoBinPlain;      // "Normalpapier"
extern const char* const kDemoBinDuplex;     // "Briefbogen Duplex"

class TDemoGenerator {
 public:
  // Builds into job (forms, shared pictures and sequences are added once).
  // While the generator lives it answers the job's outside-picture requests
  // and, unless options.embedOutsidePictures, keeps them out of saved files.
  TDemoGenerator(TDruckJob& job, uint64_t seed, TDemoOptions options = {});
  ~TDemoGenerator();
  TDemoGenerator(const TDemoGenerator&) = delete;
  TDemoGenerator& operator=(const TDemoGenerator&) = delete;

  // Appends document index (0-based) as a new document; returns its pages.
  int AddDocument(int index);
  int AddDocument(const TDemoDocumentInfo& info);

  TJobBuilder& Builder() { return *fBuilder; }

 private:
  struct TDocState;
  void EnsureJobParts();
  void BuildLetterheadForm();
  void BuildFollowForm();
  void BuildSlipForm();
  void AddSequences();
  void PageDecor(TDocState& d, bool first);
  int FollowPage(TDocState& d, int y);
  int ColumnTitles(TDocState& d, int y);
  int AddressBlock(TDocState& d);
  int InfoBlock(TDocState& d, int y);
  int Paragraphs(TDocState& d, int y, int count, int maxSentences = 4);
  int PositionsTable(TDocState& d, int y, int rows, int64_t& total);
  int Closing(TDocState& d, int y);
  void PaymentSlip(TDocState& d, int& y, int64_t amount);
  void BuildLetter(TDocState& d);
  void BuildJournal(TDocState& d);

  TDruckJob& fJob;
  uint64_t fSeed;
  TDemoOptions fOptions;
  std::unique_ptr<TJobBuilder> fBuilder;
  int fLetterForm = -1, fFollowForm = -1, fSlipForm = -1;
  int fLogoBitmap = -1, fLogoJpeg = -1;
  TDocState* fDoc = nullptr;  // the document being built (page break handler)
};

// One document as a bare job body (what the document archive stores).
std::string GenerateDemoDocument(uint64_t seed, int index, const TDemoOptions& options = {});
std::string GenerateDemoDocument(const TDemoDocumentInfo& info, const TDemoOptions& options = {});

// Appends documents 0 .. documents-1 of the seed to job; progress (optional)
// gets the fraction done. Returns the number of pages added.
int GenerateDemoJob(TDruckJob& job, uint64_t seed, int documents, const TDemoOptions& options = {},
                    const std::function<void(double)>& progress = {});

}  // namespace kesp
