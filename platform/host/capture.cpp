#include "platform/host/capture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/processor_paths.h"

namespace pc::host {

namespace {

// The 256 DAC registers as 32-bit pixels of the host's order, all opaque;
// where the wide converter runs, also as three planes of 256 bytes each, byte
// c of every pixel in plane c.
struct Colours {
  std::uint32_t pixel[256];
  alignas(64) std::uint8_t plane[3][256];
};

bool wide_converter();

Colours colour_table(const DacTable& dac, PixelOrder order) {
  const int red = order == PixelOrder::argb ? 16 : 0, blue = order == PixelOrder::argb ? 0 : 16;
  Colours colours;
  for (int k = 0; k < 256; ++k) {
    const auto& c = dac[std::size_t(k)];
    colours.pixel[k] = 0xFF000000u | std::uint32_t{widen6(c[0])} << red | std::uint32_t{widen6(c[1])} << 8 |
                       std::uint32_t{widen6(c[2])} << blue;
  }
  if (wide_converter())
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 256; ++k) colours.plane[c][k] = std::uint8_t(colours.pixel[k] >> (8 * c));
  return colours;
}

// `count` pixels through the colour table, eight a step: one load of their
// indices, eight lookups, one run of stores; the last few one by one. (The
// processor's gather of eight table entries at once measured slower than
// these lookups.)
void convert_run_by_lookups(const Colours& colours, const std::uint8_t* pixels, std::uint32_t* dest,
                            std::uint32_t count) {
  static_assert(std::endian::native == std::endian::little, "index k is byte k of the load");
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, 8);
    std::uint32_t argb[8];
    for (int k = 0; k < 8; ++k) argb[k] = colours.pixel[(eight >> (8 * k)) & 0xFF];
    std::memcpy(dest + i, argb, sizeof argb);
  }
  for (; i < count; ++i) dest[i] = colours.pixel[pixels[i]];
}

#if defined(__x86_64__)
// 64 pixels a step (fewer in the last, under a mask): the three planes looked
// up, then interleaved with the opaque alpha into four stores of 16 pixels.
// The byte interleaves work within 16-byte lanes, so the indices are first
// put in the order that makes their results come out in the pixels' order:
// lane j, group m of four indices takes group 4m + j.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void convert_run_wide(const Colours& colours,
                                                                    const std::uint8_t* pixels,
                                                                    std::uint32_t* dest, std::uint32_t count) {
  __m512i table[3][4];
  for (int c = 0; c < 3; ++c)
    for (int q = 0; q < 4; ++q) table[c][q] = _mm512_load_si512(colours.plane[c] + 64 * q);
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m512i alpha = _mm512_set1_epi8(char(0xFF));
  for (std::uint32_t i = 0; i < count; i += 64) {
    const std::uint32_t n = std::min(count - i, 64u);
    const __mmask64 in = n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    // (The zero-masked permute with every lane kept: GCC 12 warns of the unmasked one's undefined fill.)
    const __m512i index = _mm512_maskz_permutexvar_epi32(0xFFFF, order, _mm512_maskz_loadu_epi8(in, pixels + i));
    const __mmask64 high = _mm512_movepi8_mask(index);
    __m512i byte[3];
    for (int c = 0; c < 3; ++c)
      byte[c] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table[c][0], index, table[c][1]),
                                       _mm512_permutex2var_epi8(table[c][2], index, table[c][3]));
    const __m512i low_pairs = _mm512_unpacklo_epi8(byte[0], byte[1]);
    const __m512i high_pairs = _mm512_unpackhi_epi8(byte[0], byte[1]);
    const __m512i low_tops = _mm512_unpacklo_epi8(byte[2], alpha), high_tops = _mm512_unpackhi_epi8(byte[2], alpha);
    const __m512i out[4] = {_mm512_unpacklo_epi16(low_pairs, low_tops), _mm512_unpackhi_epi16(low_pairs, low_tops),
                            _mm512_unpacklo_epi16(high_pairs, high_tops), _mm512_unpackhi_epi16(high_pairs, high_tops)};
    for (std::uint32_t p = 0; p < 4; ++p) {
      const std::uint32_t left = n > 16 * p ? std::min(n - 16 * p, 16u) : 0;
      _mm512_mask_storeu_epi32(dest + i + 16 * p, __mmask16((1u << left) - 1), out[p]);
    }
  }
}
#endif

// Processors with AVX-512 VBMI (AMD Zen 4, Intel Ice Lake and later) look up
// 64 pixels at once: one permute picks 64 bytes out of a table of 128, so a
// plane is two permutes and a blend by the index's top bit. Elsewhere, and
// in the page, the pixels are looked up one by one.
using ConvertFn = void(const Colours&, const std::uint8_t*, std::uint32_t*, std::uint32_t);
constexpr processor::Paths<ConvertFn>::Variant kConvertVariants[] = {
#if defined(__x86_64__)
    {"avx512", processor::kAvx512f | processor::kAvx512bw | processor::kAvx512vbmi, convert_run_wide},
#endif
    {"plain", 0, convert_run_by_lookups},
};
processor::Paths<ConvertFn> convert_paths(kConvertVariants);

#if defined(__x86_64__)
bool wide_converter() { return convert_paths.chosen() == convert_run_wide; }
#else
bool wide_converter() { return false; }
#endif

void convert_run(const Colours& colours, const std::uint8_t* pixels, std::uint32_t* dest, std::uint32_t count) {
  convert_paths.chosen()(colours, pixels, dest, count);
}

// The whole screen as shown.
void convert_all(const Screen& screen, std::span<std::uint32_t, kScreenBytes> frame, PixelOrder order) {
  if (!screen.shown) {
    std::fill(frame.begin(), frame.end(), 0xFF000000u);  // black in either order
    return;
  }
  const Colours colours = colour_table(screen.dac, order);
  convert_run(colours, screen.pixels.data(), frame.data(), kScreenBytes);
}

}  // namespace

void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out) {
  convert_all(screen, out, PixelOrder::argb);
}

Area update_frame(const Screen& screen, const ScreenChanges& changes, std::span<std::uint32_t, kScreenBytes> frame,
                  PixelOrder order) {
  if (changes.everything()) {
    convert_all(screen, frame, order);
    return changes.area();
  }
  if (changes.none() || !screen.shown) return {};  // what was written while dark is not seen
  const Colours colours = colour_table(screen.dac, order);
  changes.for_each_run([&](std::uint32_t at, std::uint32_t n) {
    convert_run(colours, screen.pixels.data() + at, frame.data() + at, n);
  });
  return changes.area();
}

std::vector<std::uint8_t> raw_bytes(const Screen& screen) {
  std::vector<std::uint8_t> bytes(screen.pixels.begin(), screen.pixels.end());
  for (const auto& c : screen.dac) bytes.insert(bytes.end(), c.begin(), c.end());
  return bytes;
}

std::string write_raw(const std::filesystem::path& path, const Screen& screen) {
  const std::vector<std::uint8_t> bytes = raw_bytes(screen);
  return write_file_atomically(path,
                               [&](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

}  // namespace pc::host
