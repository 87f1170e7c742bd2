/*
 * Keeps one process-wide callback per hook type, each read and replaced under a single mutex. A
 * getter hands back a copy, so the caller runs the hook outside the lock, and a later Set leaves a
 * copy already taken unchanged. An empty callback means the hook is not installed.
 */
#include "printjob/hooks.h"

#include <mutex>

#include "printjob/graphics.h"

namespace kesp {

namespace {

std::mutex gMutex;
TEmptyPageVisualHook gEmptyVisual;
TJpegReencodeHook gJpeg;
TBitmap24Hook gBitmap24;
TInterpretTextHook gInterpret;

template <typename T>
T Get(const T& v) {
  std::lock_guard<std::mutex> lock(gMutex);
  return v;
}
template <typename T>
void Set(T& v, T hook) {
  std::lock_guard<std::mutex> lock(gMutex);
  v = std::move(hook);
}

}  // namespace

void SetEmptyPageVisualHook(TEmptyPageVisualHook hook) { Set(gEmptyVisual, std::move(hook)); }
TEmptyPageVisualHook EmptyPageVisualHook() { return Get(gEmptyVisual); }
void SetJpegReencodeHook(TJpegReencodeHook hook) { Set(gJpeg, std::move(hook)); }
TJpegReencodeHook JpegReencodeHook() { return Get(gJpeg); }
void SetBitmap24Hook(TBitmap24Hook hook) { Set(gBitmap24, std::move(hook)); }
TBitmap24Hook Bitmap24Hook() { return Get(gBitmap24); }
void SetInterpretTextHook(TInterpretTextHook hook) { Set(gInterpret, std::move(hook)); }
TInterpretTextHook InterpretTextHook() { return Get(gInterpret); }

}  // namespace kesp
