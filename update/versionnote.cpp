/*
 * Finds the KESP version note in an ELF file by reading only its headers and note areas, never
 * running the file. ReadVersionNote checks the identification bytes, accepts little-endian files
 * only, and picks the 32- or 64-bit header types. ScanElf then reads the section header table and,
 * when that yields nothing, the program header table, passing each note area to ScanNotes. Every
 * size and offset taken from the file is bounded before use, and a malformed value ends the search
 * with an empty result. VersionPropper and HasNonNumericVersion prepare version texts for
 * comparison.
 */
#include "update/versionnote.h"

#include <elf.h>

#include <QFile>
#include <QStringList>
#include <cstring>

#include "common/errors.h"

namespace kesp {

namespace {

// Walks the notes of one note area; returns the KESP version or empty.
QString ScanNotes(const QByteArray& area) {
  qsizetype pos = 0;
  auto align4 = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
  // Each note record is a 12-byte header (name size, description size, type), followed by the name
  // and the description, each padded to a multiple of four. For example, namesz 5 gives nameEnd =
  // pos + 8.
  while (pos + 12 <= area.size()) {
    quint32 namesz, descsz, type;
    std::memcpy(&namesz, area.constData() + pos, 4);
    std::memcpy(&descsz, area.constData() + pos + 4, 4);
    std::memcpy(&type, area.constData() + pos + 8, 4);
    pos += 12;
    // Sizes above 4096, or a record running past the area, stop the scan instead of skipping
    // ahead, since a broken size makes every later offset meaningless.
    if (namesz > 4096 || descsz > 4096) return {};
    const qsizetype nameEnd = pos + align4(namesz);
    const qsizetype descEnd = nameEnd + align4(descsz);
    if (descEnd > area.size()) return {};
    const QByteArray name = area.mid(pos, namesz);
    // The owner name is compared together with its terminating zero, so only a note with namesz 5
    // matches.
    if (type == kKespNoteType && name == QByteArray("KESP", 5)) {
      QByteArray desc = area.mid(nameEnd, descsz);
      const qsizetype zero = desc.indexOf('\0');
      if (zero >= 0) desc.truncate(zero);
      return QString::fromLatin1(desc).trimmed();
    }
    pos = descEnd;
  }
  return {};
}

template <class Ehdr, class Shdr, class Phdr>
QString ScanElf(QIODevice& f, const QByteArray& head) {
  if (head.size() < qsizetype(sizeof(Ehdr))) return {};
  Ehdr eh;
  std::memcpy(&eh, head.constData(), sizeof eh);
  const qint64 fileSize = f.size();
  auto readArea = [&](quint64 off, quint64 size) -> QByteArray {
    // Rejects empty areas, areas over 1 MiB and any area reaching past the end of the file;
    // comparing against fileSize - off avoids the overflow that off + size could cause.
    if (size == 0 || size > (1u << 20) || off > quint64(fileSize) || size > quint64(fileSize) - off) return {};
    if (!f.seek(qint64(off))) return {};
    return f.read(qint64(size));
  };
  // Section headers first (they survive strip), then the program headers.
  if (eh.e_shentsize == sizeof(Shdr) && eh.e_shnum > 0 && eh.e_shnum < 4096) {
    const QByteArray table = readArea(eh.e_shoff, quint64(eh.e_shnum) * sizeof(Shdr));
    // A short read of the table makes the size check fail, which ends the loop at once.
    for (int i = 0; i < eh.e_shnum && table.size() == qsizetype(eh.e_shnum * sizeof(Shdr)); ++i) {
      Shdr sh;
      std::memcpy(&sh, table.constData() + i * sizeof(Shdr), sizeof sh);
      if (sh.sh_type != SHT_NOTE) continue;
      const QString v = ScanNotes(readArea(sh.sh_offset, sh.sh_size));
      if (!v.isEmpty()) return v;
    }
  }
  if (eh.e_phentsize == sizeof(Phdr) && eh.e_phnum > 0 && eh.e_phnum < 4096) {
    const QByteArray table = readArea(eh.e_phoff, quint64(eh.e_phnum) * sizeof(Phdr));
    for (int i = 0; i < eh.e_phnum && table.size() == qsizetype(eh.e_phnum * sizeof(Phdr)); ++i) {
      Phdr ph;
      std::memcpy(&ph, table.constData() + i * sizeof(Phdr), sizeof ph);
      if (ph.p_type != PT_NOTE) continue;
      const QString v = ScanNotes(readArea(ph.p_offset, ph.p_filesz));
      if (!v.isEmpty()) return v;
    }
  }
  return {};
}

}  // namespace

QString ReadVersionNote(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EReadError("Datei " + path.toStdString() + " kann nicht gelesen werden");
  return ReadVersionNote(f);
}

QString ReadVersionNote(QIODevice& f) {
  const QByteArray head = f.read(sizeof(Elf64_Ehdr));
  if (head.size() < EI_NIDENT || !head.startsWith(ELFMAG) || head[EI_DATA] != ELFDATA2LSB) return {};
  if (head[EI_CLASS] == ELFCLASS64) return ScanElf<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>(f, head);
  if (head[EI_CLASS] == ELFCLASS32) return ScanElf<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>(f, head);
  return {};
}

QString VersionPropper(const QString& version) {
  QStringList parts = version.split(QLatin1Char('.'));
  // rightJustified only pads, so a part longer than six characters stays whole.
  for (QString& p : parts) p = p.rightJustified(6, QLatin1Char('0'));
  return parts.join(QLatin1Char('.'));
}

bool HasNonNumericVersion(const QString& version) {
  for (QChar c : version)
    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.')) return true;
  return false;
}

}  // namespace kesp
