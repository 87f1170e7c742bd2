// bwatool demo --documents N [--seed S] [--extern] -o DATEI: a print file
// with generated demo documents.
#include <QCommandLineParser>

#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "demo/demogenerator.h"

namespace kesp::bwatool {

namespace {

constexpr const char* kUsage = "demo --documents N [--seed S] [--extern] -o DATEI";

int64_t Number(const QCommandLineParser& p, const QString& name, int64_t min, int64_t max) {
  bool ok = false;
  const qlonglong v = p.value(name).toLongLong(&ok);
  if (!ok || v < min || v > max)
    throw ToolError{kExitUsage, "ungültiger Wert für --" + name.toStdString() + ": \"" +
                                    p.value(name).toStdString() + "\""};
  return v;
}

}  // namespace

int RunDemo(const QStringList& args) {
  QCommandLineParser p;
  p.addOption({"documents", "Anzahl der Dokumente", "N"});
  p.addOption({"seed", "Startwert des Zufallsgenerators", "S", "1"});
  p.addOption({"extern", "externe Bilder nur als Verweis speichern"});
  p.addOption({{"o", "output"}, "Zieldatei", "DATEI"});
  if (!p.parse(QStringList{"bwatool"} + args))
    throw ToolError{kExitUsage, p.errorText().toStdString() + "\nAufruf: bwatool " + kUsage};
  if (!p.isSet("documents") || !p.isSet("o") || !p.positionalArguments().isEmpty())
    throw ToolError{kExitUsage, std::string("Aufruf: bwatool ") + kUsage};
  const int documents = static_cast<int>(Number(p, "documents", 1, 1000000));
  const uint64_t seed = static_cast<uint64_t>(Number(p, "seed", 0, INT64_MAX));
  TDemoOptions options;
  options.embedOutsidePictures = !p.isSet("extern");
  TDruckJob job;
  const int pages = GenerateDemoJob(job, seed, documents, options, [](double f) {
    if (f > 0) std::fprintf(stderr, "\r%3d %%", static_cast<int>(f * 100));
    else std::fprintf(stderr, "\r");
  });
  TMemoryStream out;
  job.SaveToStream(out);
  const std::string target = p.value("o").toStdString();
  WriteWholeFile(target, out.View());
  std::printf("%d Dokumente, %d Seiten nach %s geschrieben (%lld Bytes)\n", documents, pages, target.c_str(),
              static_cast<long long>(out.Size()));
  return kExitOk;
}

}  // namespace kesp::bwatool
