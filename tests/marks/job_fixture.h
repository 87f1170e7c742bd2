#pragma once
// Print jobs for the page-level mark tests, built in a unit of their own:
// the job model and the canvas layer each have a colour type of their own,
// so a test unit includes only one of the two.
#include <memory>
#include <string>
#include <vector>

namespace kesp {
class TDruckJob;
class TPage;
}  // namespace kesp

namespace kesp::test {

struct JobPage {
  int documentPage;   // 1 starts a document
  std::string bin;    // tray sequence name
  bool landscape = false;
};

constexpr const char* kMarksDriver = "Kern Test Driver";

// A job of these pages; the bins "Duplex" (#027&l1S) and "Schacht 2"
// (#027&l4H) have sequences for kMarksDriver.
std::shared_ptr<TDruckJob> MakeMarksJob(const std::vector<JobPage>& pages, int mode);
const TPage& PageOf(const TDruckJob& job, int index);
const TPage& AddFormPage(TDruckJob& job);

}  // namespace kesp::test
