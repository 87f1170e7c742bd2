// libFuzzer target for what the update server sends: the packed file list,
// the system operation lines, and the version note of a downloaded program.
// The first byte chooses the reader.
#include <QBuffer>
#include <cstdint>

#include "update/fileinfo.h"
#include "update/inflater.h"
#include "update/systemops.h"
#include "update/versionnote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* body = reinterpret_cast<const char*>(data + 1);
  const long long n = static_cast<long long>(size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        const std::string plain = kesp::InflateAll(body, n, 16 << 20);
        kesp::THTMLInfoList list;
        list.LoadFromStream(QByteArray::fromStdString(plain));
        for (const auto& i : list.Items) (void)i->RelativePath();
        break;
      }
      case 1:
        (void)kesp::ParseSystemLines(QByteArray(body, qsizetype(n)));
        break;
      default: {
        QByteArray bytes(body, qsizetype(n));
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        (void)kesp::ReadVersionNote(b);
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
