// Built without SANE: there is no scanner.
#include "common/errors.h"
#include "printjob/building/scanner.h"

namespace kesp {

bool TScanAccess::Built() { return false; }
std::vector<std::string> TScanAccess::Sources() { return {}; }
std::vector<QImage> TScanAccess::Scan(const std::string&, bool) { throw EKespError("Nichts gescannt"); }

}  // namespace kesp
