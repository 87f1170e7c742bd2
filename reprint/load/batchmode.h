#pragma once
// The reprint without a window:
//
//   nachdruck --batch --master DB --client NUMMER --date-kind document|created
//             --from YYYY-MM-DD[Thh:mm:ss] --to YYYY-MM-DD[Thh:mm:ss]
//             [--users NAME,...] [--types N,...] [--job-size N] --order 0|1
//             [--slice K] --out FILE.bwa [--pdf FILE.pdf]
//
// --master is a database name as Firebird takes it (a file path for the
// embedded engine, host:path for a server); without it the positional
// arguments (server, folder) and the MasterDatabase setting apply. Named
// start parameters (/USER:..., /PASSWORD:...) work as for the window.
// Without --users/--types every user and type is taken; with them exactly
// the given ones. A date without time means 00:00:00 (--from) and 23:59:59
// (--to). --slice counts from 1 (default 1 when the result needs slices).
// The same queries and loading code as the wizard; progress and the error
// list go to stderr.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "reprint/reprintquery.h"

namespace kesp {

// Exit codes.
inline constexpr int kBatchOk = 0;
inline constexpr int kBatchStopped = 1;     // a failure stopped the loading (the job so far is written)
inline constexpr int kBatchBadInput = 2;    // bad options or unreachable database
inline constexpr int kBatchDocumentErrors = 3;  // some documents could not be delivered

struct TBatchOptions {
  QString master;  // empty: positional arguments / setting
  qint32 client = 0;
  TDateKind dateKind = TDateKind::DocumentDate;
  QDateTime from, to;
  std::optional<QStringList> users;
  std::optional<QList<qint32>> types;
  std::optional<int> jobSize;
  int order = -1;
  int slice = 0;  // 0: not given
  QString out;
  QString pdf;
  std::optional<int> parkMB;  // parking threshold (tests)
  QStringList startParams;  // positional arguments and /NAME:value entries, in order
};

// A date "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss"; a date alone gets endOfDay
// ? 23:59:59 : 00:00:00. Invalid on anything else.
QDateTime ParseBatchDate(const QString& text, bool endOfDay);

// Parses arguments (without the program name, with "--batch"). On error
// returns nullopt with a German message in error. forWindow: the selection
// for "nachdruck --open ..." (the window walks the wizard with it and shows
// the documents): --out is not needed there.
std::optional<TBatchOptions> ParseBatchOptions(const QStringList& arguments, QString& error,
                                               bool forWindow = false);

// Runs the batch; programPath is used for the .INI file of the start
// parameters. log receives every line meant for stderr (without newline).
int RunBatch(const TBatchOptions& options, const QString& programPath,
             const std::function<void(const QString&)>& log);

// Parses and runs; prints the usage on bad options.
int RunBatchMain(const QStringList& arguments, const QString& programPath);

QString BatchUsage();

}  // namespace kesp
