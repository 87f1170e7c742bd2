#pragma once
// zlib compression of job bodies and metafiles, in place in their streams.
#include <cstdint>
#include <functional>
#include <memory>

#include "printjob/streams.h"

namespace kesp {

// Stored bodies above this size are inflated into a temporary file.
constexpr int64_t kInflateToFileAbove = 307200;

using TProgressFunc = std::function<void(double)>;

// Compresses the whole stream (from position 0) with the default level and
// puts the compressed bytes in its place; the position is left at the end.
// progress gets (bytes read) / (size) and 0 at the end. Throws EZlibError.
void CompressStreamInPlace(TStream& s, const TProgressFunc& progress = {});

// Plain zlib compression of a block (default level).
std::string ZCompress(std::string_view plain);

// Who inflates a stored body: Fast (libdeflate in memory, ISA-L streaming to
// a temporary file) gives the same bytes and, on damaged data, the same
// outcome as Zlib, which stays the reference (and writes every file).
enum class TInflater { Fast, Zlib };

// Inflates a stored body held in s.
// - Above kInflateToFileAbove stored bytes: the body is inflated into a
//   temporary ".kesptmp" file and a TFileStreamDelete on it is returned (it
//   deletes the file when released); s is left as it was. Data that are not
//   a zlib stream at all are left as they are (nullptr); a zlib stream that
//   breaks off raises EZlibError.
// - Otherwise, when s is a memory stream, s is replaced by the inflated bytes
//   and nullptr is returned; for other streams a new memory stream with the
//   inflated bytes is returned and s is left alone. Data that are not a
//   valid zlib stream are left unchanged (nullptr): they are a plain body.
// The position of whatever holds the result is 0.
std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s, TInflater inflater = TInflater::Fast);
// The same for a picture record: always in memory, and a stream that would
// inflate beyond limit bytes raises EZlibError(limitText).
std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s, int64_t limit, const char* limitText,
                                                 TInflater inflater = TInflater::Fast);

// True when the first two bytes form a valid zlib header.
bool LooksLikeZlib(const uint8_t* p, int64_t n);

}  // namespace kesp
