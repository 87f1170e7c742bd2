/*
 * Moves single print-job documents through the system clipboard under a private MIME type.
 * TSpecialClipBoard holds the format name and a process-local id assigned at registration. Copying
 * wraps the stream in a length-prefixed block; pasting checks the format, unwraps the block and
 * returns a fresh stream. DruckClipBoard creates the one instance lazily and registers it, and the
 * free functions add the wait cursor and the job's save and append calls. Registration must come
 * before copying, and changing the name after it raises an error.
 */
#include "viewer/document/clipboardformat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>
#include <map>
#include <mutex>

#include "common/errors.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "viewer/document/viewertypes.h"

namespace kesp {

namespace {

// Registered names and their ids, as the window system hands them out.
unsigned RegisterName(const QString& name) {
  static std::mutex m;
  static std::map<QString, unsigned> ids;
  // The lock makes concurrent first registrations of the same name receive one id.
  std::lock_guard<std::mutex> lock(m);
  auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  // Ids count up in registration order: the first name gets 0xC000, the second 0xC001, and a
  // repeated name returns its earlier id.
  const unsigned id = 0xC000u + static_cast<unsigned>(ids.size());
  ids.emplace(name, id);
  return id;
}

QClipboard* Clipboard() {
  // Without a QGuiApplication there is no clipboard, and callers treat nullptr as unavailable.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                       : nullptr;
}

}  // namespace

TSpecialClipBoard::TSpecialClipBoard() : fFormatName(QStringLiteral("Kein Formatname")) {}

void TSpecialClipBoard::SetFormatName(const QString& name) {
  if (name == fFormatName) return;
  if (fClipboardFormat != 0)
    throw EKespError("KESP-ClipBoard ist bereits registriert, Namensänderung nicht möglich!");
  fFormatName = name;
}

void TSpecialClipBoard::RegisterFormat() { fClipboardFormat = RegisterName(fFormatName); }

QString TSpecialClipBoard::MimeType() const {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(fFormatName);
}

bool TSpecialClipBoard::HasFormat() const {
  if (fClipboardFormat == 0) return false;
  QClipboard* cb = Clipboard();
  if (!cb) return false;
  const QMimeData* data = cb->mimeData();
  return data && data->hasFormat(MimeType());
}

QByteArray TSpecialClipBoard::MakeBlock(const char* data, qint64 size) {
  QByteArray block(static_cast<qsizetype>(size + 4), '\0');
  const uint32_t n = static_cast<uint32_t>(size);
  // Writes the length least significant byte first, so a 10-byte payload gets the prefix 0A 00 00
  // 00.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  if (size > 0) std::memcpy(block.data() + 4, data, static_cast<size_t>(size));
  return block;
}

bool TSpecialClipBoard::ReadBlock(const QByteArray& block, QByteArray& payload) {
  if (block.size() < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(static_cast<unsigned char>(block[i])) << (8 * i);
  // A declared length beyond the bytes present rejects the block; a shorter length is accepted and
  // the trailing bytes are ignored.
  if (n > static_cast<uint64_t>(block.size() - 4)) return false;
  payload = block.mid(4, static_cast<qsizetype>(n));
  return true;
}

void TSpecialClipBoard::CopyStreamToClipBoard(TMemoryStream& stream) {
  if (fClipboardFormat == 0) throw EKespError("KESP-ClipBoard noch nicht registriert");
  QClipboard* cb = Clipboard();
  if (!cb) throw EKespError("Die Zwischenablage ist nicht verfügbar");
  const std::string_view bytes = stream.View();
  auto* data = new QMimeData;
  data->setData(MimeType(), MakeBlock(bytes.data(), static_cast<qint64>(bytes.size())));
  // QClipboard takes ownership of the QMimeData passed to setMimeData.
  cb->setMimeData(data);
}

std::unique_ptr<TMemoryStream> TSpecialClipBoard::PasteStreamFromClipBoard() const {
  if (!HasFormat()) return nullptr;
  try {
    const QMimeData* data = Clipboard()->mimeData();
    QByteArray payload;
    if (!ReadBlock(data->data(MimeType()), payload)) return nullptr;
    auto ms = std::make_unique<TMemoryStream>(std::string_view(payload.constData(), static_cast<size_t>(payload.size())));
    ms->SetPosition(0);
    return ms;
  } catch (...) {
    return nullptr;
  }
}

TSpecialClipBoard& DruckClipBoard() {
  // The instance is created once, on the first call, and never deleted, so the returned reference
  // stays valid until the program ends.
  static TSpecialClipBoard* instance = [] {
    auto* cb = new TSpecialClipBoard;
    cb->SetFormatName(QStringLiteral("QRM-DruckJob"));
    cb->RegisterFormat();
    return cb;
  }();
  return *instance;
}

void CopyDocumentToClipBoard(TDruckJob& job, int documentNr) {
  BusyCursor busy;
  TMemoryStream ms;
  job.SaveDocumentToStream(ms, documentNr);
  DruckClipBoard().CopyStreamToClipBoard(ms);
}

bool CanPasteFromClipBoard() { return DruckClipBoard().HasFormat(); }

void PasteFromClipBoard(TDruckJob& job) {
  // Checked on its own as well as through the null result: the format may be offered while its
  // block is unsound, and both cases give the same message.
  if (!DruckClipBoard().HasFormat()) throw EKespError(msg::UnknownClipboard);
  std::unique_ptr<TMemoryStream> ms = DruckClipBoard().PasteStreamFromClipBoard();
  if (!ms) throw EKespError(msg::UnknownClipboard);
  BusyCursor busy;
  ms->SetPosition(0);
  job.AddDocumentsFromStream(*ms);
}

}  // namespace kesp
