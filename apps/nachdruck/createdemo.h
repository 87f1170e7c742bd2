#pragma once
// nachdruck --create-demo DIR [--documents N]
#include <QStringList>

namespace kesp {
int RunCreateDemoMain(const QStringList& arguments);
}
