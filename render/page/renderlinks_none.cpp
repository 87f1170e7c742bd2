// Built when the barcode component, placeholder and inserter mark libraries
// are not part of the tree: the links stay empty.
#include "render/page/renderlinks.h"

namespace kesp {

void InstallRenderLinks() {}

}  // namespace kesp
