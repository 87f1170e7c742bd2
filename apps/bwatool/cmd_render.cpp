// bwatool render / pdf / emf: pages as images, as a vector PDF, as a metafile.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "common/safefile.h"
#include "printjob/graphics.h"
#include "render/page/drawcontext.h"
#include "render/page/drawsettings.h"
#include "render/page/pageexport.h"
#include "render/page/pagerun.h"
#include "render/page/renderhooks.h"
#include "render/pictures/pngwriter.h"
#include "render/marks/marks.h"

namespace kesp::bwatool {

namespace {

// The output file (required by the parser).
std::string Output(const TToolOptions& p) { return p.Value(QStringLiteral("o")).toStdString(); }

// OUT, or with several pages OUT with the page number before the extension.
QString PageFileName(const QString& out, int pageNumber, bool several) {
  // Example: out "a/out.png", page 3 → "a/out-0003.png"; with no suffix, "out" → "out-0003". The
  // page number is padded to four digits with zeros, and wider numbers are not cut.
  if (!several) return out;
  const QFileInfo fi(out);
  const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
  const QString base = out.left(out.size() - suffix.size());
  return QStringLiteral("%1-%2%3").arg(base).arg(pageNumber, 4, 10, QLatin1Char('0')).arg(suffix);
}

// The inserter mode: a number -1..6 or its short name.
int MarksMode(const TToolOptions& p) {
  // Without --marks the mode is 0. Only values below -1 are rejected, so -1 is allowed here,
  // unlike in print.
  if (!p.Has("marks")) return 0;
  const int mode = InserterModeFromText(p.Value("marks").toStdString());
  if (mode < -1)
    throw ToolError{kExitUsage, "--marks erwartet -1..6 oder keine, kern686, fpi2000-2, "
                                "kern686+fpi2000-2, ds62, hefter-wickelfalz, hefter-zfalz: " +
                                    p.Value("marks").toStdString()};
  return mode;
}

// Shared by render, pdf and emf. A job without pages is rejected before any page index is worked
// out from Count().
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
  const int threads = static_cast<int>(p.Number("threads", 0));

  TDruckJob job;
  Load(p, job);
  // first and last are 0-based and inclusive: --all covers 0..Count()-1, and otherwise the 1-based
  // --page becomes the single index.
  int first = 0, last = 0;
  if (p.Has("all")) {
    last = job.Count() - 1;
  } else {
    first = last = IntOption(p, "page", 1, 1, job.Count()) - 1;
  }
  if (p.Has("grid")) job.SetDrawGitter(true);
  DrawSettings().DiagnosticOverlay = p.Has("overlay");
  job.FormularDoPrintSteuerCodes = MarksMode(p);

  // Only a range of more than one page gets numbered file names; a single page is written to
  // exactly the -o name.
  const bool several = last > first;
  const QByteArray formatName = format.toLatin1();
  // Drawn and encoded on the workers; written in page order here.
  auto make = [&](TPage& page, int) {
    TPageOutput o;
    const QImage img = RenderPageImage(page, dpi, &o.warnings);
    o.size = img.size();
    // only the encoded bytes wait for their turn (memory)
    if (formatName == "png") {
      o.bytes = EncodePngFast(img);
      return o;
    }
    QBuffer buffer(&o.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName);
    writer.setQuality(90);
    if (!writer.write(img))
      throw ToolError{kExitUsage, "Bild kann nicht erzeugt werden: " + writer.errorString().toStdString()};
    return o;
  };
  // Called once per page, in page order. Commit is reached only when the whole byte count was
  // written, and errors from the file layer are turned into usage errors.
  auto done = [&](int i, TPageOutput& o) {
    for (const auto& w : o.warnings) std::fprintf(stderr, "Warnung (Seite %d): %s\n", i + 1, w.c_str());
    const QString name = PageFileName(QString::fromStdString(out), i + 1, several);
    try {
      TSafeFile file(QFile::encodeName(name).toStdString());
      if (file.Device().write(o.bytes) != o.bytes.size())
        throw ToolError{kExitUsage, "Bild " + name.toStdString() + " kann nicht geschrieben werden"};
      file.Commit();
    } catch (const EKespError& e) {
      throw ToolError{kExitUsage, e.what()};
    }
    std::printf("Seite %d -> %s (%dx%d)\n", i + 1, name.toLocal8Bit().constData(), o.size.width(),
                o.size.height());
  };
  // Pages first..last go to make on up to threads workers and come back to done in order.
  DrawPagesInOrder(job, first, last, TPageRunOptions{threads, 0}, make, done);
  return kExitOk;
}

int RunPdf(const TToolOptions& p) {
  const std::string out = Output(p);
  TDruckJob job;
  Load(p, job);
  // By default every page is exported. With --document the range starts at that group's first
  // page, covers DocumentGesamtPages (at least 1) and is clamped to the job's last page; for
  // example, start index 10 with 3 pages gives 10..12.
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
  // Draw errors gathered during the export are printed as warnings only after it has finished.
  for (const auto& e : TakeLastDrawErrors()) std::fprintf(stderr, "Warnung: %s\n", e.c_str());
  std::printf("%d Seiten -> %s\n", last - first + 1, out.c_str());
  return kExitOk;
}

int RunEmf(const TToolOptions& p) {
  const std::string out = Output(p);
  const int scale = static_cast<int>(p.Number("scale", 4));
  TDruckJob job;
  Load(p, job);
  TPage& page = *job.Pages(IntOption(p, "page", 1, 1, job.Count()) - 1);
  // Rounds to the nearest whole number because 127 is half of 254; for example, a width of 2100
  // gives (201600+127)/254 = 794.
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
