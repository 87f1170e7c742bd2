#pragma once
// A print job that looks like a day's reprint run: letters and invoices of a
// municipal utility, one to three pages each, on a shared letterhead form
// with a logo. Built through the job model; used by the viewer tests, the
// viewer benchmark and the screenshot.
#include <string>

namespace kesp {

class TDruckJob;

namespace demo {

// Appends `documents` documents to the job (deterministic for a seed).
void AddDemoDocuments(TDruckJob& job, int documents, unsigned seed = 4711);

// Writes a job of `documents` documents as a print file.
void WriteDemoFile(const std::string& fileName, int documents, unsigned seed = 4711);

}  // namespace demo
}  // namespace kesp
