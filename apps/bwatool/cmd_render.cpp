// bwatool render / pdf / emf: pages as images, as a vector PDF, as a metafile.
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "common/safefile.h"
#include "printjob/graphics.h"
#include "render/page/drawsettings.h"
#include "render/page/pageexport.h"
#include "render/page/renderhooks.h"
#ifdef KESP_RENDER_HAS_NEIGHBOURS
#include "render/marks/marks.h"
#endif

namespace kesp::bwatool {

namespace {

// The output file (required by the parser).
std::string Output(const TToolOptions& p) { return p.Value(QStringLiteral("o")).toStdString(); }

// OUT, or with several pages OUT with the page number before the extension.
QString PageFileName(const QString& out, int pageNumber, bool several) {
  if (!several) return out;
  const QFileInfo fi(out);
  const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
  const QString base = out.left(out.size() - suffix.size());
  return QStringLiteral("%1-%2%3").arg(base).arg(pageNumber, 4, 10, QLatin1Char('0')).arg(suffix);
}

// The inserter mode: a number -1..6 or, with the marks library, its short name.
int MarksMode(const TToolOptions& p) {
  if (!p.Has("marks")) return 0;
#ifdef KESP_RENDER_HAS_NEIGHBOURS
  const int mode = InserterModeFromText(p.Value("marks").toStdString());
  if (mode < -1)
    throw ToolError{kExitUsage, "--marks erwartet -1..6 oder keine, kern686, fpi2000-2, "
                                "kern686+fpi2000-2, ds62, hefter-wickelfalz, hefter-zfalz: " +
                                    p.Value("marks").toStdString()};
  return mode;
#else
  return IntOption(p, "marks", 0, -1, 6);
#endif
}

void Load(const TToolOptions& p, TDruckJob& job) {
  InstallRenderHooks();
  LoadPrintFile(p.files.at(0).toStdString(), job);
  if (job.Count() == 0) throw ToolError{kExitUsage, "Der Druckjob enthält keine Seiten"};
}

}  // namespace

int RunRender(const TToolOptions& p) {
  const std::string out = Output(p);
  const QString format = p.Value("format");  // png or jpeg, from the option or the output's ending
  const int dpi = static_cast<int>(p.Number("dpi", 150));

  TDruckJob job;
  Load(p, job);
  int first = 0, last = 0;
  if (p.Has("all")) {
    last = job.Count() - 1;
  } else {
    first = last = IntOption(p, "page", 1, 1, job.Count()) - 1;
  }
  if (p.Has("grid")) job.SetDrawGitter(true);
  DrawSettings().DiagnosticOverlay = p.Has("overlay");
  job.FormularDoPrintSteuerCodes = MarksMode(p);

  const bool several = last > first;
  for (int i = first; i <= last; ++i) {
    std::vector<std::string> warnings;
    const QImage img = RenderPageImage(*job.Pages(i), dpi, &warnings);
    for (const auto& w : warnings) std::fprintf(stderr, "Warnung (Seite %d): %s\n", i + 1, w.c_str());
    const QString name = PageFileName(QString::fromStdString(out), i + 1, several);
    try {
      TSafeFile file(QFile::encodeName(name).toStdString());
      QImageWriter writer(&file.Device(), format.toLatin1());
      if (format == "jpeg") writer.setQuality(90);
      if (!writer.write(img))
        throw ToolError{kExitUsage, "Bild " + name.toStdString() + " kann nicht geschrieben werden: " +
                                        writer.errorString().toStdString()};
      file.Commit();
    } catch (const EKespError& e) {
      throw ToolError{kExitUsage, e.what()};
    }
    std::printf("Seite %d -> %s (%dx%d)\n", i + 1, name.toLocal8Bit().constData(), img.width(),
                img.height());
  }
  return kExitOk;
}

int RunPdf(const TToolOptions& p) {
  const std::string out = Output(p);
  TDruckJob job;
  Load(p, job);
  int first = 0, last = job.Count() - 1;
  if (p.Has("document")) {
    const int nr = IntOption(p, "document", 1, 1, job.AnzahlDokumente());
    TPage* start = job.GroupList().at(static_cast<size_t>(nr - 1));
    first = job.IndexOf(start);
    last = first + std::max(1, start->DocumentGesamtPages()) - 1;
    last = std::min(last, job.Count() - 1);
  }
  try {
    ExportPdf(job, QString::fromStdString(out), first, last);
  } catch (const EKespError& e) {
    throw ToolError{kExitUsage, e.what()};
  }
  std::printf("%d Seiten -> %s\n", last - first + 1, out.c_str());
  return kExitOk;
}

int RunEmf(const TToolOptions& p) {
  const std::string out = Output(p);
  const int scale = static_cast<int>(p.Number("scale", 4));
  TDruckJob job;
  Load(p, job);
  TPage& page = *job.Pages(IntOption(p, "page", 1, 1, job.Count()) - 1);
  const int w = (page.FullPageWidth() * 96 + 127) / 254, h = (page.FullPageHeight() * 96 + 127) / 254;
  std::unique_ptr<TMetafile> emf;
  try {
    emf = GetAsMetaFile(page, w, h, scale, gdi::clNone, true);
  } catch (const std::exception& e) {
    throw ToolError{kExitUsage, std::string("Metafile kann nicht erzeugt werden: ") + e.what()};
  }
  WriteWholeFile(out, emf->Data());
  std::printf("Seite -> %s (%lld Bytes)\n", out.c_str(), static_cast<long long>(emf->DataSize()));
  return kExitOk;
}

}  // namespace kesp::bwatool
