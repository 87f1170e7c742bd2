// bwatool info DATEI: what a print file holds.
#include <cstdio>
#include <map>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "common/cp1252.h"
#include "printjob/jobglobals.h"

namespace kesp::bwatool {

// The file is read into memory and analysed for its structure first. A failure there is reported
// as kExitDamaged. Only after that does LoadPrintFile read the same file again for its content,
// and errors from that load go up to main.
int RunInfo(const TToolOptions& o) {
  const QStringList& args = o.files;
  const std::string file = Arg(args, 0);
  std::string bytes = ReadWholeFile(file);
  TPrintFileInfo info;
  try {
    TMemoryStream ms(bytes);
    info = AnalyzePrintFile(ms);
  } catch (const std::exception& e) {
    throw ToolError{kExitDamaged, "Die Datei " + file + " ist beschädigt oder keine Druckdatei: " + e.what()};
  }
  TDruckJob job;
  LoadPrintFile(file, job);

  std::printf("Datei:              %s (%zu Bytes)\n", file.c_str(), bytes.size());
  // A container reports its header version and body count; any other file is shown as a single
  // body.
  if (info.container)
    std::printf("Aufbau:             Container, Formatversion %d, %d Körper\n", info.headerVersion,
                info.bodyCount);
  else
    std::printf("Aufbau:             einzelner Körper\n");
  int n = 0;
  // n numbers the bodies from 1 in the order AnalyzePrintFile lists them.
  for (const auto& b : info.bodies)
    std::printf("Körper %d:           %lld Bytes gespeichert%s, %lld Bytes entpackt, Version %d\n", ++n,
                static_cast<long long>(b.storedSize), b.compressed ? " (zlib)" : " (ungepackt)",
                static_cast<long long>(b.plainSize), b.version);
  std::printf("Version:            %d\n", LoadFileVersion());
  std::printf("Dokumente:          %d\n", job.AnzahlDokumente());
  std::printf("Seiten:             %d\n", job.Count());
  std::printf("Formulare:          %d\n", job.FormularCount());
  // The key is the class name, so the summary comes out sorted by class. Each entry holds a count
  // and a byte sum; for example, two pictures of one class with 100 and 50 bytes print as "2
  // <class> (150 Bytes)".
  std::map<std::string, std::pair<int, long long>> pictures;
  for (const auto& g : job.ConstGraphicList()) {
    auto& e = pictures[g->ClassName()];
    ++e.first;
    e.second += g->DataSize();
  }
  std::printf("Gemeinsame Bilder:  %zu", job.ConstGraphicList().size());
  for (const auto& [cls, e] : pictures) std::printf(", %d %s (%lld Bytes)", e.first, cls.c_str(), e.second);
  std::printf("\n");
  if (const auto* seq = job.PrinterDeviceSequenzes())
    std::printf("Steuersequenzen:    %zu Treiber, %zu Schächte, %zu Einträge\n", seq->PrintDriverList().size(),
                seq->PaperSourceList().size(), seq->EscObjects().size());
  else
    std::printf("Steuersequenzen:    keine\n");
  std::string fonts;
  // Stored font names are converted from code page 1252 and joined with ", "; an empty list prints
  // "-".
  for (const auto& f : job.FontList().Items()) fonts += (fonts.empty() ? "" : ", ") + Cp1252ToUtf8(f);
  std::printf("Schriften:          %s\n", fonts.empty() ? "-" : fonts.c_str());
  long long components = 0;
  // Only the components of the job's pages are counted; forms are not included.
  for (const auto& p : job.PageItems()) components += p->Count();
  std::printf("Komponenten:        %lld\n", components);
  std::printf("Größe geschätzt:    %lld Bytes ungepackt\n", static_cast<long long>(job.StreamSize()));
  return kExitOk;
}

}  // namespace kesp::bwatool
