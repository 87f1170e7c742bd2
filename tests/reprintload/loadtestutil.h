#pragma once
// Helpers of the loading tests: small print files that name their key, and
// a client database filled with them.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <vector>

#include "../reprintdb/fbtestutil.h"
#include "reprint/connection.h"
#include "reprint/dbseed.h"

namespace kesp {
class TDruckJob;
}

namespace kesp::test {

// A bare job body of one document with pages pages whose debitor is key.
QByteArray KeyedDocument(qint32 key, int pages = 1);
// Debitor of every document of job, in order.
std::vector<int> DocumentKeys(const TDruckJob& job);

TConnectionParams EmbeddedParams();

// Documents 1..n on one customer each (KUNDEN = key), all of type 100, user
// "anna", dated 2024-03-01; errorCodes gives ERRORCODE for some keys.
struct TKeyedDb {
  TTempDbFolder folder;
  QString path;
  TFbConnection connection;
  void Create(int n, const std::vector<std::pair<qint32, qint32>>& errorCodes = {},
              const std::vector<std::pair<qint32, QByteArray>>& blobs = {});
};

}  // namespace kesp::test

namespace kesp {
struct TDemoDatabaseInfo;
}
namespace kesp::test {
// Demo databases made once per test program (300 documents for client 1,
// dates over the two years up to 2025-06-30).
const TDemoDatabaseInfo& SharedDemo();
// Keys of every document created 2000..2030 in the sort order (0 or 1).
std::vector<qint32> AllDocumentKeys(QSqlDatabase client, int order);
}  // namespace kesp::test
