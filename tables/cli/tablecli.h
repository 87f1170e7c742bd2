#pragma once
// The table front end for administrators and scripts:
//
//   nachdruck --tabelle [--master DB] (--client NUMMER | --db DB)
//             --sql "SELECT ..." [--titel TEXT] --out DATEI
//             [--trenner ZEICHEN] [--begrenzer ZEICHEN] [--hochformat]
//             [SERVER ORDNER] [/USER:... /PASSWORD:...]
//
// The ending of DATEI chooses the output: .xls spreadsheet, .csv/.txt
// delimited text (code page 1252; --trenner "tab", ";", ",", "|", "^" or
// another single character, default ";" for .csv and tab for .txt;
// --begrenzer the text qualifier), .bwa the printed table as a print job,
// .pdf the same as PDF. Only SELECT statements run, in a read-only
// transaction on a connection of their own; the client number is looked up
// in the master database as a bound parameter.
#include <QString>
#include <QStringList>
#include <functional>

namespace kesp {

inline constexpr int kTableOk = 0;
inline constexpr int kTableBadCall = 1;       // wrong options
inline constexpr int kTableDatabase = 2;      // unreachable database, refused or failing statement
inline constexpr int kTableWriteFailed = 3;   // the output could not be written (the target is unchanged)
inline constexpr int kTableTruncated = 4;     // .xls: only the first 65535 rows were written

QString TableUsage();
// arguments without the program name, with "--tabelle". log gets every
// line meant for stderr.
int RunTableMain(const QStringList& arguments, const QString& programPath,
                 const std::function<void(const QString&)>& log = {});

}  // namespace kesp
