#pragma once
// The export pop-up menu on the reprint window's grids: the client grid and
// the wizard's user, type and slice lists.

namespace kesp {

class TForm1;

void InstallGridExports(TForm1& form);

}  // namespace kesp
