#pragma once
#include <QStringList>

namespace kesp {

// "nachdruck --update --url URL [--basis DIR] [--app NAME] [--liste]":
// lists the differences (--liste) or installs every newer file and runs the
// system operations. Exit 0 complete, 3 incomplete (what failed is printed),
// 2 bad options or no server. args without the program name.
int RunUpdateMain(const QStringList& args);

}  // namespace kesp
