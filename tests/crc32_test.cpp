// CRC-32 as zip and PNG compute it, eight bytes a step: the same as zlib's
// for every length and every start, and the check value of the standard.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/crc32.h"

namespace {

TEST(crc32, equals_zlibs_for_every_length_and_a_crc_carried_on) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(pc::host::crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  std::vector<std::uint8_t> bytes(300);
  std::uint32_t x = 12345;
  for (auto& b : bytes) b = std::uint8_t((x = x * 1103515245u + 12345u) >> 24);
  for (std::size_t from = 0; from < 9; ++from)
    for (std::size_t n = 0; from + n <= bytes.size(); n += 7) {
      const std::span<const std::uint8_t> part(bytes.data() + from, n);
      const auto expected = std::uint32_t(::crc32(0, part.data(), uInt(n)));
      ASSERT_EQ(pc::host::crc32(part), expected) << from << " " << n;
      // Carried on from the CRC of what came before.
      const auto carried = pc::host::crc32(part.subspan(n / 2), pc::host::crc32(part.first(n / 2)));
      ASSERT_EQ(carried, expected) << from << " " << n;
    }
}

}  // namespace
