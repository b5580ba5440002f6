// The GIF encoder of the native hosts: giflib.
#include <gif_lib.h>

#include "platform/host/gif_encoder.h"

namespace pc::host {
namespace {

// Owns the giflib handle in gif_ but not the FILE: giflib reaches it through the output callback,
// and nothing here closes out_. A successful open must come before frame, which uses gif_
// unchecked.
class GiflibEncoder : public GifEncoder {
 public:
  ~GiflibEncoder() override {
    // Releases a handle that close() has not ended, as after a failed write. The error is dropped,
    // since a destructor has no way to return it.
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  bool open(std::FILE* out) override {
    out_ = out;
    int error = 0;
    gif_ = EGifOpen(this, output, &error);
    if (!gif_) {
      error_ = GifErrorString(error);
      return false;
    }
    // Extensions belong to GIF89a, and EGifPutScreenDesc writes the signature, so the version must
    // be set before it.
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, 320, 200, 8, 0, nullptr) == GIF_ERROR) return failed();
    // NETSCAPE2.0 loop extension: play the recording over and over.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    // Sub-block 1, then a 16-bit repeat count, low byte first; a count of 0 repeats without end.
    static const GifByteType loop_forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, netscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loop_forever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return failed();
    return true;
  }

  bool frame(int delay, int left, int top, int width, int height, std::span<const std::uint8_t, 768> colours,
             const std::uint8_t* pixels, int stride) override {
    GraphicsControlBlock gcb{};
    // A frame stays on the screen when its time is up, so the next rectangle need cover only what
    // changed.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR) return failed();
    GifColorType table[256];
    for (int k = 0; k < 256; ++k) table[k] = {colours[std::size_t(3 * k)], colours[std::size_t(3 * k + 1)], colours[std::size_t(3 * k + 2)]};
    const ColorMapObject map{256, 8, false, table};
    if (EGifPutImageDesc(gif_, left, top, width, height, false, &map) == GIF_ERROR) return failed();
    // Rows start `stride` bytes apart but only `width` bytes of each are written: with a stride of
    // 320, row 2 starts at byte 640. The cast is there because EGifPutLine takes a non-const
    // pointer.
    for (int y = 0; y < height; ++y)
      if (EGifPutLine(gif_, const_cast<GifPixelType*>(pixels + std::size_t(stride) * std::size_t(y)), width) == GIF_ERROR)
        return failed();
    return true;
  }

  bool close() override {
    int error = 0;
    const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
    // The handle is gone even if closing failed; null keeps the destructor from closing it again.
    gif_ = nullptr;
    if (!closed) error_ = GifErrorString(error);
    return closed;
  }

  std::string error() const override { return error_; }

 private:
  static int output(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* self = static_cast<GiflibEncoder*>(gif->UserData);
    // A short count makes giflib fail the call in progress.
    return int(std::fwrite(bytes, 1, std::size_t(length), self->out_));
  }
  bool failed() {
    error_ = GifErrorString(gif_->Error);
    return false;
  }

  std::FILE* out_ = nullptr;
  GifFileType* gif_ = nullptr;
  std::string error_;
};

}  // namespace

std::unique_ptr<GifEncoder> host_gif_encoder() { return std::make_unique<GiflibEncoder>(); }

}  // namespace pc::host
