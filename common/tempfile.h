#pragma once
#include <string>

namespace kesp {

// Creates a new, empty, uniquely named file in the temporary folder
// ($TMPDIR or /tmp) with the given extension (".kesptmp", ".bwa", ...) and
// returns its path. Throws EFOpenError when no file can be created.
std::string MakeTempFile(const std::string& extension);

// The temporary folder used by MakeTempFile.
std::string TempFolder();

// Every file MakeTempFile makes is remembered until it is released, so that
// a program ended by a signal or a lost display can still delete what it
// left behind. Files made under another name (a parked job renamed to
// ".bwa") are registered by their maker.
void RegisterTempFile(const std::string& fileName);
void ReleaseTempFile(const std::string& fileName);
// Deletes every remembered file that still exists and forgets them all.
// Safe to call at exit while other threads still run (never blocks).
void RemoveRegisteredTempFiles();

}  // namespace kesp
