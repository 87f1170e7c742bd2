// Writes the hostile print files into a folder: hostile_make FOLDER [NAME...]
#include <QGuiApplication>
#include <cstdio>
#include <fstream>

#include "tests/hostile/hostile_files.h"

// Writes the named hostile print files into the folder given first, one file each, and prints each
// file's size.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: hostile_make ORDNER [NAME...]\n");
    return 1;
  }
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
  // With no names after the folder, every file of the table is written; an unknown name gives
  // empty bytes, so an empty file of that name is written and reported as 0 Bytes.
  if (names.empty()) names = kesp::hostile::HostileNames();
  for (const auto& n : names) {
    const auto f = kesp::hostile::HostileByName(n);
    std::ofstream(std::string(argv[1]) + "/" + f.name, std::ios::binary) << f.bytes;
    std::printf("%s: %zu Bytes\n", f.name.c_str(), f.bytes.size());
  }
  return 0;
}
