#pragma once
// Which desktop program is registered for a file type, from the desktop's
// MIME database (mimeapps.list, mimeinfo.cache and the MimeType lines of
// the .desktop files in the XDG folders).
#include <QString>

namespace kesp {

// The MIME type of the spreadsheet files the grid export writes.
inline constexpr const char* kSpreadsheetMimeType = "application/vnd.ms-excel";

// The desktop file id ("libreoffice-calc.desktop") of a program registered
// for mimeType whose .desktop file exists, or empty.
QString RegisteredApplication(const QString& mimeType);

}  // namespace kesp
