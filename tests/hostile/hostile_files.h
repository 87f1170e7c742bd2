#pragma once
// Small hostile print files, one per work limit: each asks a reader or the
// renderer for far more work or memory than its size justifies. Built in
// memory; hostile_make writes them to a folder for trying by hand
// (bwatool render FILE -o x.png).
#include <string>
#include <vector>

namespace kesp::hostile {

struct HostileFile {
  std::string name;   // file name without folder, ending in .bwa
  std::string bytes;  // the saved print file
};

// The names of every hostile file of the table, in a fixed order.
std::vector<std::string> HostileNames();
// One of them by name, built now (empty bytes when unknown).
HostileFile HostileByName(const std::string& name);

}  // namespace kesp::hostile
