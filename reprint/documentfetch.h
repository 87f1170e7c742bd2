#pragma once
// Fetching what the documents carry from the client database: the stored
// print file of one document (DOCUMENT_GETDATA) and the pictures that
// documents only name by key (MAND_IMAGES_SELECT). Both keep their prepared
// statements for the life of the object; the connection must stay open.
#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace kesp {

struct TDocumentData {
  QByteArray blob;     // BLOBDATA (the print file); empty when NULL
  qint32 errorCode = 0;  // ERRORCODE; 0 = the document can be delivered
};

class TDocumentFetcher {
 public:
  explicit TDocumentFetcher(QSqlDatabase db);  // throws EDatabaseError
  // "select BLOBDATA, ERRORCODE from DOCUMENT_GETDATA(:INCKEY)". A NULL
  // ERRORCODE counts as 0; no row at all gives ERRORCODE -1 (not delivered).
  // Throws EDatabaseError, also when the procedure fails while its row is
  // fetched.
  TDocumentData Fetch(qint32 inckey);

 private:
  QSqlQuery fQuery;
};

class TPictureFetcher {
 public:
  explicit TPictureFetcher(QSqlDatabase db);  // throws EDatabaseError
  // The current sub key of baseKey ("select BASEKEY,SUBKEY from
  // MAND_IMAGES_SELECT(B,1)"): true and subKey set when its first row has
  // BASEKEY = baseKey; false and subKey unchanged otherwise.
  bool LookupSubKey(qint32 baseKey, qint32& subKey);
  // IMAGEBLOB of (baseKey, subKey) from MAND_IMAGES_SELECT(B,0); a null
  // array when there is no such row or no data.
  QByteArray FetchImage(qint32 baseKey, qint32 subKey);
  // Statements run so far (for cache checks).
  int RequestCount() const { return fRequests; }

 private:
  QSqlQuery fLookup;
  QSqlQuery fImage;
  int fRequests = 0;
};

// What the leading bytes of picture data say it is.
enum class TPictureKind {
  Unknown,
  Bitmap,            // "BM"
  Icon,              // 00 00 01 00
  Metafile,          // D7 CD (placeable Windows metafile)
  EnhancedMetafile,  // 01 00
  Jpeg,              // "JFIF" or "Exif" at byte 6
};
TPictureKind DetectPictureKind(const QByteArray& data);

// Cache key of a picture: "I%.5d-%.5d" (I00042-00007).
QString PictureCacheKey(qint32 baseKey, qint32 subKey);
// Text of the placeholder for a picture that is not there.
QString MissingPictureText(qint32 baseKey, qint32 subKey);
// Sub key the job receives with the placeholder.
inline constexpr qint32 kMissingPictureSubKey = 99999;

}  // namespace kesp
