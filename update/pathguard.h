#pragma once
// Paths that come from the update server are confined to the program folder.
#include <QString>
#include <stdexcept>

namespace kesp {

// A server path that would leave the program folder.
class EPathRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The absolute path of relative (server form with "\" or "/") below base.
// Refused with a German message: absolute paths, drive letters, "..",
// control characters, and paths whose existing part leads out of base
// through a symbolic link. An empty relative path is base itself only when
// allowBase is set.
QString ConfinedPath(const QString& base, const QString& relative, bool allowBase = false);

// True when path lies inside base (after resolving the existing part).
bool IsInsideBase(const QString& base, const QString& path);

}  // namespace kesp
