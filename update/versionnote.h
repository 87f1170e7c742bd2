#pragma once
// The version our programs carry: an ELF note (owner "KESP", type 1, the
// version text "1.0.0.0" as its zero-terminated description) written at
// build time (kesp_version_note() in update/CMakeLists.txt). It is read from
// the file without running it.
#include <QIODevice>
#include <QString>

namespace kesp {

constexpr unsigned kKespNoteType = 1;

// The version text of the note; empty when the file is no ELF file or has no
// such note. Throws EReadError when the file cannot be read.
QString ReadVersionNote(const QString& path);
// The same from an open, seekable device.
QString ReadVersionNote(class QIODevice& device);

// "1.2.30.4" -> "000001.000002.000030.000004": every part left-padded with
// "0" to six characters, so that ordinal text comparison orders versions.
QString VersionPropper(const QString& version);

// True when the text holds anything but digits and ".".
bool HasNonNumericVersion(const QString& version);

}  // namespace kesp
