// Writes a demo print file: make_demo_job DATEI [DOKUMENTE]
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "tests/viewer/demojob.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: make_demo_job DATEI [DOKUMENTE]\n");
    return 1;
  }
  const int docs = argc > 2 ? std::atoi(argv[2]) : 200;
  kesp::demo::WriteDemoFile(argv[1], docs);
  return 0;
}
