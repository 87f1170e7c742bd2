/*
 * Maps a file name sent in code page 1252 to a path inside a download folder. The name becomes
 * UTF-8 with slashes for backslashes. It is then either a pattern that creates a new, uniquely
 * named file or a relative path whose folder is resolved and must lie within the resolved root.
 * Each refusal returns a German error text.
 */
#include "termserv/workstation/confine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kesp::ts {

namespace {

// 0x80..0x9F of code page 1252; 0 marks the unassigned bytes (kept as C1).
constexpr char16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  // One to three bytes suffice, since every input comes from a byte or the table and stays below
  // 0x10000.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string RealFolder(const std::string& path) {
  char buf[PATH_MAX];
  // realpath resolves links and '..', so comparisons see where the folder really is; the result is
  // empty when the folder does not exist.
  if (!::realpath(path.c_str(), buf)) return {};
  return buf;
}

bool Inside(const std::string& folder, const std::string& path) {
  // The '/' test stops a sibling folder such as "dl2" from counting as inside "dl".
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool ValidExtension(const std::string& ext) {
  // ".pdf" passes, while ".", ".tar.gz" and any name with a non-alphanumeric character after the
  // dot fail.
  if (ext.size() < 2 || ext.size() > 11 || ext[0] != '.') return false;
  for (size_t i = 1; i < ext.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return false;
  return true;
}

// A new file "prefix-N.ext" that does not exist yet (created empty).
std::string UniqueName(const std::string& folder, const std::string& prefix, const std::string& ext) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int i = 0; i < 10000; ++i) {
    std::string p = folder + "/" + prefix + "-" + stamp + (i ? "-" + std::to_string(i) : "") + ext;
    // O_CREAT with O_EXCL fails when the name already exists, so each success yields a file nobody
    // else made; otherwise the next counter suffix is tried.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
  }
  return {};
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) {
    // Bytes 0x80..0x9F with a table entry take that code point; every other byte keeps its own
    // value as its code point.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) AppendUtf8(out, kHigh[c - 0x80]);
    else AppendUtf8(out, c);
  }
  return out;
}

TConfinedName ConfineName(const std::string& folder, const std::string& name1252) {
  TConfinedName r;
  const std::string root = RealFolder(folder);
  if (root.empty()) {
    r.error = "Download-Ordner fehlt: " + folder;
    return r;
  }
  std::string name = AnsiToUtf8(name1252);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) {
    r.error = "Leerer Dateiname";
    return r;
  }
  for (unsigned char c : name)
    if (c < 0x20) {
      r.error = "Ungültiges Zeichen im Dateinamen";
      return r;
    }
  // Patterns for new files: "%TEMP%.ext" (open it) and "*.ext" (keep it).
  for (const char* prefix : {"%TEMP%", "*"}) {
    const std::string p = prefix;
    if (name.compare(0, p.size(), p) == 0 && name.find('/') == std::string::npos) {
      const std::string ext = name.substr(p.size());
      if (!ValidExtension(ext)) {
        r.error = "Ungültige Dateiendung: " + ext;
        return r;
      }
      r.path = UniqueName(root, p == "*" ? "Datei" : "Temp", ext);
      if (r.path.empty()) r.error = "Keine neue Datei im Download-Ordner möglich";
      return r;
    }
  }
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) {
    r.error = "Absoluter Pfad nicht erlaubt: " + name;
    return r;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= also reads the part after the last slash; empty parts from "//" or a trailing slash are
  // dropped below.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") {
      r.error = "Pfad außerhalb des Download-Ordners: " + name;
      return r;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) {
    r.error = "Leerer Dateiname";
    return r;
  }
  std::string parent = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
  const std::string realParent = RealFolder(parent);
  // Only the parent is resolved, because the last part need not exist yet.
  if (realParent.empty() || (realParent != root && !Inside(root, realParent))) {
    r.error = "Ordner außerhalb des Download-Ordners oder nicht vorhanden: " + name;
    return r;
  }
  const std::string full = realParent + "/" + parts.back();
  struct stat st;
  // lstat does not follow a link, so an existing link is refused even when it points inside the
  // folder.
  if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    r.error = "Symbolische Verknüpfung nicht erlaubt: " + name;
    return r;
  }
  r.path = full;
  return r;
}

}  // namespace kesp::ts
