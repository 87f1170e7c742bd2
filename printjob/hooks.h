#pragma once
// Process-wide hooks through which the renderer (which can decode and draw
// pictures) extends the model. Without a hook the model does without.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kesp {

class TPage;
class TPageComponent;
class TBitmap;
class TJPEGImage;

// Whether a page looks blank when drawn small (IsEmptyPageVisual).
using TEmptyPageVisualHook = std::function<bool(TPage&)>;
void SetEmptyPageVisualHook(TEmptyPageVisualHook hook);
TEmptyPageVisualHook EmptyPageVisualHook();

// Re-encodes a JPEG picture (through a 32-bit bitmap and back).
using TJpegReencodeHook = std::function<std::unique_ptr<TJPEGImage>(const TJPEGImage&)>;
void SetJpegReencodeHook(TJpegReencodeHook hook);
TJpegReencodeHook JpegReencodeHook();

// Converts a bitmap to 24 bits per pixel (bitmap components keep such a copy).
using TBitmap24Hook = std::function<std::unique_ptr<TBitmap>(const TBitmap&)>;
void SetBitmap24Hook(TBitmap24Hook hook);
TBitmap24Hook Bitmap24Hook();

// A component's text with its placeholders replaced (#DOC_PAGE, ...);
// without the hook the text stays as it is.
using TInterpretTextHook = std::function<std::string(const TPageComponent&, std::string_view)>;
void SetInterpretTextHook(TInterpretTextHook hook);
TInterpretTextHook InterpretTextHook();

}  // namespace kesp
