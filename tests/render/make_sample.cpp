// Writes a print file of generated business pages (for looking at the
// renderer's output with bwatool): make_render_sample OUT.bwa [PAGES]
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "tests/render/testjobs.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: make_render_sample AUSGABE.bwa [SEITEN]\n");
    return 1;
  }
  kesp::test::EnsureRenderApp();
  auto job = kesp::test::MakeBusinessJob(argc > 2 ? std::atoi(argv[2]) : 3);
  kesp::TMemoryStream ms;
  job->SaveToStream(ms);
  ms.SaveToFile(argv[1]);
  return 0;
}
