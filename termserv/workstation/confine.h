#pragma once
// Target names of the workstation add-on. Every name the program sends is
// taken relative to the add-on's download folder: absolute paths, drive
// letters, ".." and symbolic links that lead out of the folder are refused.
#include <string>

namespace kesp::ts {

struct TConfinedName {
  std::string path;   // absolute path inside the folder (empty when refused)
  std::string error;  // German reason when refused
};

// Code page 1252 bytes as UTF-8.
std::string AnsiToUtf8(const std::string& ansi);

// An existing file (or one to be created) named by the program. Patterns
// "%TEMP%.ext" and "*.ext" give a new unique name with that extension in the
// folder. The parent folder must exist inside the download folder; the file
// itself must not be a symbolic link.
TConfinedName ConfineName(const std::string& folder, const std::string& name1252);

}  // namespace kesp::ts
