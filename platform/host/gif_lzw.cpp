// A GIF encoder of its own, for where giflib is not: the same bytes as
// giflib's, block for block. Codes start at 9 bits after the 8-bit code
// size; a clear code begins each frame's data; a code grows a bit when the
// next code to assign no longer fits, and the table is cleared when 4095
// codes are in use; the codes go out least significant bit first in blocks
// of at most 255 bytes.
#include <cstring>
#include <vector>

#include "platform/host/gif_encoder.h"

namespace pc::host {
namespace {

constexpr int kCodeSize = 8;                   // bits per pixel
constexpr int kClearCode = 1 << kCodeSize;     // 256
constexpr int kEndCode = kClearCode + 1;       // 257
constexpr int kLargestCode = 4095;             // 12 bits
constexpr int kNoCode = -1;

class LzwGifEncoder : public GifEncoder {
 public:
  bool open(std::FILE* out) override {
    out_ = out;
    static const std::uint8_t head[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xC8, 0x00,  // 320 x 200
        0x77, 0x00, 0x00,                                      // 8-bit colour, no global table
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0x00,  // loop
    };
    return put(head, sizeof head);
  }

  bool frame(int delay, int left, int top, int width, int height, std::span<const std::uint8_t, 768> colours,
             const std::uint8_t* pixels, int stride) override {
    const std::uint8_t control[] = {0x21, 0xF9, 4, 0x04, std::uint8_t(delay), std::uint8_t(delay >> 8), 0xFF, 0x00};
    const std::uint8_t image[] = {0x2C,
                                  std::uint8_t(left), std::uint8_t(left >> 8), std::uint8_t(top), std::uint8_t(top >> 8),
                                  std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
                                  std::uint8_t(height >> 8),
                                  0x87};  // a local table of 256 colours
    const std::uint8_t code_size = kCodeSize;
    if (!put(control, sizeof control) || !put(image, sizeof image) || !put(colours.data(), colours.size()) ||
        !put(&code_size, 1))
      return false;
    start_data();
    int current = kNoCode;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels + std::size_t(stride) * std::size_t(y);
      for (int x = 0; x < width; ++x) {
        const int pixel = row[x];
        if (current == kNoCode) {
          current = pixel;
          continue;
        }
        const int key = current << 8 | pixel;
        if (const int code = lookup(key); code != kNoCode) {
          current = code;
          continue;
        }
        output(current);
        current = pixel;
        if (next_code_ >= kLargestCode) {
          output(kClearCode);
          reset_table();
        } else {
          insert(key, next_code_++);
        }
      }
    }
    if (current != kNoCode) output(current);
    output(kEndCode);
    flush();
    return ok_;
  }

  bool close() override {
    const std::uint8_t trailer = 0x3B;
    return put(&trailer, 1);
  }

  std::string error() const override { return "write failed"; }

 private:
  bool put(const std::uint8_t* bytes, std::size_t n) {
    ok_ = ok_ && std::fwrite(bytes, 1, n, out_) == n;
    return ok_;
  }

  void start_data() {
    block_size_ = 0;
    bits_ = 0;
    bit_count_ = 0;
    reset_table();
    output(kClearCode);
  }

  void reset_table() {
    next_code_ = kEndCode + 1;
    code_bits_ = kCodeSize + 1;
    limit_ = 1 << code_bits_;
    ++generation_;
  }

  int lookup(int key) const { return stamp_[std::size_t(key)] == generation_ ? codes_[std::size_t(key)] : kNoCode; }
  void insert(int key, int code) {
    stamp_[std::size_t(key)] = generation_;
    codes_[std::size_t(key)] = std::int16_t(code);
  }

  // A code into the bit stream; the codes grow a bit once the next one to be
  // assigned no longer fits, as a decoder expects.
  void output(int code) {
    bits_ |= std::uint32_t(code) << bit_count_;
    bit_count_ += code_bits_;
    for (; bit_count_ >= 8; bit_count_ -= 8, bits_ >>= 8) byte(std::uint8_t(bits_));
    if (next_code_ >= limit_ && code <= kLargestCode) limit_ = 1 << ++code_bits_;
  }

  void byte(std::uint8_t b) {
    if (block_size_ == 255) {
      put_block();
      block_size_ = 0;
    }
    block_[1 + block_size_++] = b;
  }

  void put_block() {
    block_[0] = std::uint8_t(block_size_);
    put(block_, std::size_t(block_size_) + 1);
  }

  // The bits left, the last block and the empty block that ends the data.
  void flush() {
    for (; bit_count_ > 0; bit_count_ -= 8, bits_ >>= 8) byte(std::uint8_t(bits_));
    bit_count_ = 0;
    if (block_size_ != 0) put_block();
    block_size_ = 0;
    const std::uint8_t end = 0;
    put(&end, 1);
  }

  std::FILE* out_ = nullptr;
  bool ok_ = true;
  std::uint8_t block_[256]{};
  int block_size_ = 0;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  int next_code_ = 0, code_bits_ = 0, limit_ = 0;
  // The table: a code for each (prefix code, pixel) in use this generation.
  std::uint32_t generation_ = 0;
  std::vector<std::uint32_t> stamp_ = std::vector<std::uint32_t>(std::size_t(kLargestCode + 1) << 8);
  std::vector<std::int16_t> codes_ = std::vector<std::int16_t>(std::size_t(kLargestCode + 1) << 8);
};

}  // namespace

std::unique_ptr<GifEncoder> lzw_gif_encoder() { return std::make_unique<LzwGifEncoder>(); }

}  // namespace pc::host
