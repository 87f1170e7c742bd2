#pragma once
// Entry points of the bwatool subcommands (one file each).
#include "apps/bwatool/options.h"

namespace kesp::bwatool {

int RunInfo(const TToolOptions& o);
int RunDump(const TToolOptions& o);
int RunMerge(const TToolOptions& o);
int RunExtract(const TToolOptions& o);
int RunRecompress(const TToolOptions& o);
int RunDemo(const TToolOptions& o);
int RunRender(const TToolOptions& o);
int RunPdf(const TToolOptions& o);
int RunEmf(const TToolOptions& o);
int RunSheets(const TToolOptions& o);
int RunPrint(const TToolOptions& o);

}  // namespace kesp::bwatool
