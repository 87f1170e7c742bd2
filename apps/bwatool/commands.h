#pragma once
// Entry points of the bwatool subcommands (one file each).
#include <QStringList>

namespace kesp::bwatool {

int RunInfo(const QStringList& args);
int RunDump(const QStringList& args);
int RunMerge(const QStringList& args);
int RunExtract(const QStringList& args);
int RunRecompress(const QStringList& args);
int RunDemo(const QStringList& args);
int RunRender(const QStringList& args);
int RunPdf(const QStringList& args);
int RunEmf(const QStringList& args);
int RunSheets(const QStringList& args);
int RunPrint(const QStringList& args);

}  // namespace kesp::bwatool
