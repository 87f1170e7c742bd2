// The add-on without SANE: no scanner.
#include "termserv/workstation/scan.h"

namespace kesp::ts {

std::unique_ptr<TScanSource> MakeSaneScanSource() { return nullptr; }

}  // namespace kesp::ts
