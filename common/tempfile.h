#pragma once
#include <string>

namespace kesp {

// Creates a new, empty, uniquely named file in the temporary folder
// ($TMPDIR or /tmp) with the given extension (".kesptmp", ".bwa", ...) and
// returns its path. Throws EFOpenError when no file can be created.
std::string MakeTempFile(const std::string& extension);

// The temporary folder used by MakeTempFile.
std::string TempFolder();

}  // namespace kesp
