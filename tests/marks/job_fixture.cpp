/*
 * Builds print jobs for the mark tests: one page per JobPage, carrying its document page, tray
 * sequence name and orientation, then the two printer sequences for kMarksDriver and the inserter
 * mode in FormularDoPrintSteuerCodes. The helpers below return references into a job that the
 * caller must keep alive.
 */
#include "tests/marks/job_fixture.h"

#include "printjob/druckjob.h"

namespace kesp::test {

std::shared_ptr<TDruckJob> MakeMarksJob(const std::vector<JobPage>& pages, int mode) {
  auto job = std::make_shared<TDruckJob>();
  for (const auto& p : pages) {
    TPage* page = job->NewPage(p.documentPage, -1, "Brief", false);
    page->PageBins().SEQUENZNAME = p.bin;
    page->SetOrientation(p.landscape ? TPrinterOrientation::poLandscape
                                     : TPrinterOrientation::poPortrait);
  }
  auto& t = job->EnsurePrinterDeviceSequenzes();
  t.Add(kMarksDriver, "Duplex", "#027&l1S");
  t.Add(kMarksDriver, "Schacht 2", "#027&l4H");
  job->FormularDoPrintSteuerCodes = mode;
  return job;
}

const TPage& PageOf(const TDruckJob& job, int index) { return *job.Pages(index); }

// NewFormular returns the new form's index, which Formular then looks up.
const TPage& AddFormPage(TDruckJob& job) { return *job.Formular(job.NewFormular(-1)); }

}  // namespace kesp::test
