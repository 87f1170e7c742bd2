/*
 * Answers the program's requests on one channel: Serve reads a request header and dispatches on
 * its ResponseType to send a file, receive one, answer a query, delete, open a file or scan. Every
 * name the program gives passes through ConfineName before a file is touched. Data goes out in
 * blocks, and after each block but the last the sender waits for a header echoing that block's
 * number; received files are written to a temporary file and renamed into place. A scan writes its
 * image set to a new file and replies with that file's name; SendFile deletes files named
 * Temp-*.JPGSET once it has sent them.
 */
#include "termserv/workstation/workstation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "termserv/workstation/confine.h"

extern char** environ;

namespace kesp::ts {

namespace {

class TFd {
 public:
  explicit TFd(int fd = -1) : fd(fd) {}
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Loops because write may store fewer bytes than asked; an interrupted call is retried and any
// other error gives false.
bool WriteAll(int fd, const uint8_t* p, int64_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

}  // namespace

TWorkstation::TWorkstation(TWorkstationOptions options) : fOpt(std::move(options)) {}

void TWorkstation::Log(const std::string& line) const {
  if (fOpt.log) fOpt.log(line);
}

bool TWorkstation::Serve(TVirtualChannel& ch) {
  TTSInfoRecord req;
  if (!ReadHeader(ch, req, fOpt.timeoutMs)) return false;
  const std::string& cmd = req.ResponseType;
  Log("Anfrage " + cmd + " " + AnsiToUtf8(req.FileName));
  // A version request is answered by nothing: true without writing.
  if (cmd == kVersion) return true;
  if (cmd == kLoadClientFile) return SendFile(ch, req);
  if (cmd == kLoadServerFile) return ReceiveFile(ch, req);
  if (cmd == kClientFileExists || cmd == kClientFileVersion || cmd == kClientFileSize) return Query(ch, req);
  if (cmd == kClientFileDelete) return Delete(req);
  if (cmd == kClientFileExecute) return Run(req);
  if (cmd == kClientScanThread) return Scan(ch, req);
  // Scanner selection and dialog requests get only a log line; nothing is sent back.
  if (cmd == kClientScanSelect || cmd == kClientScanSelectThread || cmd == kDialog) {
    Log(fOpt.scanner ? "Scanner: der erste gefundene wird verwendet" : "Kein Scanner installiert");
    return true;
  }
  Log("Unbekannter Befehl: " + cmd);
  // An unknown command counts as a broken request, so ServeAll drops what follows it.
  return false;
}

void TWorkstation::ServeAll(TVirtualChannel& ch) {
  std::vector<uint8_t> sink(kReadPiece);
  while (!ch.Closed()) {
    if (Serve(ch)) continue;
    // after a failed request the rest of it may still come: dropped until
    // the program has been silent for a moment, then the next header counts
    while (!ch.Closed() && ch.Read(sink.data(), kReadPiece, fOpt.resyncSilenceMs) > 0) {
    }
  }
}

bool TWorkstation::SendNoData(TVirtualChannel& ch, const TTSInfoRecord& req) {
  // The reply copies the request header with size and block fields zeroed, which is how refusal or
  // absence is answered.
  TTSInfoRecord rep = req;
  rep.FullSize = 0;
  rep.Blocks = 0;
  rep.Block = 0;
  return WriteHeader(ch, rep);
}

bool TWorkstation::SendData(TVirtualChannel& ch, const TTSInfoRecord& req, const std::string& data,
                            const std::string& name) {
  TTSInfoRecord rep;
  rep.ResponseType = req.ResponseType;
  rep.FileName = name;
  rep.FullSize = static_cast<int64_t>(data.size());
  // The program's block size is kept only within 1..kBlockFromClient; zero, negative or larger
  // values fall back to kBlockFromClient.
  rep.BlockSize = req.BlockSize > 0 && req.BlockSize <= kBlockFromClient ? req.BlockSize : kBlockFromClient;
  rep.Blocks = BlockCount(rep.FullSize, rep.BlockSize);
  if (!WriteHeader(ch, rep)) return false;
  for (int64_t b = 1; b <= rep.Blocks; ++b) {
    const int64_t len = BlockLength(rep.FullSize, rep.BlockSize, b);
    // Block b starts at (b - 1) * BlockSize: with 4096-byte blocks, block 3 starts at byte 8192.
    if (ch.Write(data.data() + (b - 1) * rep.BlockSize, len) != len) return false;
    // The last block is not acknowledged; an acknowledgement with another block number, or none
    // read within timeoutMs, ends the transfer.
    if (b < rep.Blocks) {
      TTSInfoRecord next;
      if (!ReadHeader(ch, next, fOpt.timeoutMs) || next.Block != b) {
        Log("Übertragung abgebrochen");
        return false;
      }
    }
  }
  return true;
}

bool TWorkstation::SendFile(TVirtualChannel& ch, const TTSInfoRecord& req) {
  // The version file is built in memory, not read from the folder, and reports whether a scanner
  // is configured.
  if (req.FileName == kVersionFile) {
    const TClientVersion v = TClientVersion::Make(kAddOnVersion, fOpt.scanner != nullptr);
    return SendData(ch, req, std::string(v.bytes.begin(), v.bytes.end()), req.FileName);
  }
  const TConfinedName n = ConfineName(fOpt.folder, req.FileName);
  if (n.path.empty()) {
    Log(n.error);
    return SendNoData(ch, req);
  }
  // O_NOFOLLOW refuses a symbolic link as the last path part, and fstat on the open descriptor
  // checks the very file that is then read.
  TFd fd(::open(n.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st;
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Log("Datei nicht vorhanden: " + n.path);
    return SendNoData(ch, req);
  }
  TTSInfoRecord rep;
  rep.ResponseType = req.ResponseType;
  rep.FileName = req.FileName;
  rep.FullSize = st.st_size;
  rep.BlockSize = req.BlockSize > 0 && req.BlockSize <= kBlockFromClient ? req.BlockSize : kBlockFromClient;
  rep.Blocks = BlockCount(rep.FullSize, rep.BlockSize);
  // An empty file is answered the same way as a missing one.
  if (rep.FullSize == 0) return SendNoData(ch, req);
  if (!WriteHeader(ch, rep)) return false;
  std::vector<uint8_t> buf(static_cast<size_t>(rep.BlockSize));
  for (int64_t b = 1; b <= rep.Blocks; ++b) {
    const int64_t len = BlockLength(rep.FullSize, rep.BlockSize, b);
    int64_t got = 0;
    while (got < len) {
      const ssize_t r = ::read(fd.fd, buf.data() + got, static_cast<size_t>(len - got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += r;
    }
    // Padding keeps each block at its announced length, so the block count sent in the header
    // still holds.
    if (got < len) std::memset(buf.data() + got, 0, static_cast<size_t>(len - got));  // file shrank
    if (ch.Write(buf.data(), len) != len) return false;
    if (b < rep.Blocks) {
      TTSInfoRecord next;
      if (!ReadHeader(ch, next, fOpt.timeoutMs) || next.Block != b) {
        Log("Übertragung abgebrochen: " + n.path);
        return false;
      }
    }
  }
  Log("Gesendet: " + n.path);
  // an image set of a scan is handed out once
  const std::string base = n.path.substr(n.path.rfind('/') + 1);
  // Only a base name starting with Temp- and ending in .JPGSET is deleted after a complete send;
  // other downloads stay.
  if (base.rfind("Temp-", 0) == 0 && base.size() > 7 && base.compare(base.size() - 7, 7, ".JPGSET") == 0)
    ::unlink(n.path.c_str());
  return true;
}

bool TWorkstation::ReceiveFile(TVirtualChannel& ch, const TTSInfoRecord& req) {
  // The header's sizes are checked against maxFileSize and kBlockToClient before any file is
  // created or any data read.
  const std::string why = CheckDataHeader(req, fOpt.maxFileSize, kBlockToClient);
  if (!why.empty()) {
    // sizes that cannot be trusted: nothing of what follows is read
    Log("Abgelehnt: " + why);
    if (fOpt.closeOnRefusal) ch.Close();
    return false;
  }
  const TConfinedName n = ConfineName(fOpt.folder, req.FileName);
  if (n.path.empty()) {
    Log("Abgelehnt: " + n.error);
    if (fOpt.closeOnRefusal) {
      ch.Close();
      return false;
    }
    // one channel for everything: the announced data is read and dropped
    std::vector<uint8_t> sink(kReadPiece);
    // Reading exactly FullSize bytes leaves the shared channel at the next header; a read that
    // yields nothing ends the request as failed.
    for (int64_t left = req.FullSize; left > 0;) {
      const int64_t got = ReadExact(ch, sink.data(), std::min<int64_t>(left, kReadPiece), fOpt.timeoutMs);
      if (got <= 0) return false;
      left -= got;
    }
    return true;
  }
  // into a temporary file beside the target, renamed into place when complete
  const std::string dir = n.path.substr(0, n.path.rfind('/'));
  // The temporary file sits in the target's folder, so rename stays on one file system and
  // replaces the target in one step.
  std::string tmpl = dir + "/.kesp-empfang-XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  TFd fd(::mkstemp(tmp.data()));
  if (fd.fd < 0) {
    Log("Datei kann nicht angelegt werden: " + dir);
    ch.Close();
    return false;
  }
  const std::string tmpPath = tmp.data();
  std::vector<uint8_t> buf(static_cast<size_t>(req.BlockSize));
  bool ok = true;
  for (int64_t b = 1; ok && b <= req.Blocks; ++b) {
    const int64_t len = BlockLength(req.FullSize, req.BlockSize, b);
    ok = ReadExact(ch, buf.data(), len, fOpt.timeoutMs) == len && WriteAll(fd.fd, buf.data(), len);
  }
  // fsync before rename puts the data on disk before the file appears under its name.
  ok = ok && ::fsync(fd.fd) == 0;
  // mkstemp creates the file readable by its owner only; this widens it to 0644.
  if (ok) ::fchmod(fd.fd, 0644 & ~0022);
  // On a failed transfer, sync or rename the temporary file is removed; an existing target stays
  // as it was unless the name was a pattern.
  if (!ok || ::rename(tmpPath.c_str(), n.path.c_str()) != 0) {
    ::unlink(tmpPath.c_str());
    // a pattern name made its file beforehand; do not leave it empty behind
    if (req.FileName.find_first_of("*%") == 0) ::unlink(n.path.c_str());
    Log("Übertragung unvollständig, verworfen: " + n.path);
    return false;
  }
  Log("Gespeichert: " + n.path);
  // Execute 3 or 5 opens the stored file without waiting for the opener; Run waits only for
  // Execute 1.
  if (req.Execute == 3 || req.Execute == 5) Open(n.path, false);
  return true;
}

bool TWorkstation::Query(TVirtualChannel& ch, const TTSInfoRecord& req) {
  const TConfinedName n = ConfineName(fOpt.folder, req.FileName);
  struct stat st;
  // A refused name counts as not existing, so the exists query answers 0 rather than refusing.
  const bool exists = !n.path.empty() && ::stat(n.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  std::string data;
  if (req.ResponseType == kClientFileExists) {
    const int32_t v = exists ? 1 : 0;
    // Values go out in host byte order: 4 bytes for the exists flag, 8 for the size.
    data.assign(reinterpret_cast<const char*>(&v), 4);
  } else if (!exists) {
    return SendNoData(ch, req);
  } else if (req.ResponseType == kClientFileSize) {
    const int64_t v = st.st_size;
    data.assign(reinterpret_cast<const char*>(&v), 8);
  } else {
    // files on Linux carry no version resource: an empty version text
    data.assign(65, '\0');
  }
  return SendData(ch, req, data, req.FileName);
}

bool TWorkstation::Delete(const TTSInfoRecord& req) {
  const TConfinedName n = ConfineName(fOpt.folder, req.FileName);
  if (n.path.empty()) {
    Log("Löschen abgelehnt: " + n.error);
    return false;
  }
  if (::unlink(n.path.c_str()) != 0) return false;
  Log("Gelöscht: " + n.path);
  return true;
}

bool TWorkstation::Run(const TTSInfoRecord& req) {
  const TConfinedName n = ConfineName(fOpt.folder, req.FileName);
  struct stat st;
  if (n.path.empty() || ::stat(n.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Log("Öffnen abgelehnt: " + (n.path.empty() ? n.error : "Datei nicht vorhanden: " + n.path));
    return false;
  }
  return Open(n.path, req.Execute == 1);
}

bool TWorkstation::Open(const std::string& path, bool wait) {
  // the opener gets the path as its one argument; no shell is involved
  std::vector<char*> argv = {const_cast<char*>(fOpt.opener.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, fOpt.opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    Log("Kann nicht gestartet werden: " + fOpt.opener);
    return false;
  }
  Log("Geöffnet: " + path);
  if (wait) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // A detached thread reaps the child so it does not stay a zombie while Open returns at once.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

bool TWorkstation::Scan(TVirtualChannel& ch, const TTSInfoRecord& req) {
  std::vector<TScanImage> images;
  std::string message;
  if (fOpt.scanner) images = fOpt.scanner->Scan(message);
  bool any = false;
  for (const TScanImage& im : images) any = any || !im.data.empty();
  if (!any) {
    Log(message.empty() ? "Nichts gescannt" : message);
    return SendNoData(ch, req);
  }
  const std::string set = WriteImageSet(images);
  // The pattern name yields a new unique file in the folder, which is then opened without O_CREAT
  // and truncated.
  const TConfinedName n = ConfineName(fOpt.folder, "%TEMP%.JPGSET");
  if (n.path.empty()) return SendNoData(ch, req);
  TFd fd(::open(n.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (fd.fd < 0 || !WriteAll(fd.fd, reinterpret_cast<const uint8_t*>(set.data()), static_cast<int64_t>(set.size()))) {
    ::unlink(n.path.c_str());
    return SendNoData(ch, req);
  }
  // Only the header is sent, carrying the set's size and base name; the set stays on disk until a
  // LoadClientFile request for that name, after which SendFile deletes it.
  TTSInfoRecord rep = req;
  rep.FullSize = static_cast<int64_t>(set.size());
  rep.FileName = n.path.substr(n.path.rfind('/') + 1);
  Log("Gescannt: " + std::to_string(images.size()) + " Bilder in " + n.path);
  return WriteHeader(ch, rep);
}

}  // namespace kesp::ts
