// Key scripts whose times add up past what the machine's clock can count:
// the line that takes the script past 10^13 ms is reported, where the sum
// would otherwise run into the end of the clock's 2^64 ns or wrap round and
// put later events before earlier ones.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/host/key_script.h"

namespace {

std::string repeat(const std::string& line, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s += line;
  return s;
}

TEST(KeyScriptLength, a_script_may_run_up_to_ten_trillion_milliseconds_and_no_longer) {
  struct Case {
    std::string script;
    std::string error;  // "" for a good script
  };
  const std::string too_long = "the script runs longer than 10000000000000 ms";
  const Case cases[] = {
      {"wait 10000000000000\ndown Esc\n", ""},
      {"wait 5000000000000\npress Esc 5000000000000\n", ""},
      {repeat("wait 1000000000000\n", 10) + "down Esc\n", ""},
      {"wait 10000000000000\nwait 0.000001\n", "line 2: " + too_long},
      {"wait 6000000000000\npress Esc 4000000000001\n", "line 2: " + too_long},
      {"wait 100000000000000\n", "line 1: " + too_long},
      {"wait 1e300\n", "line 1: " + too_long},
      // Past 2^64 ns in one number, or by a sum that would start again near 0.
      {"wait 18446744073709.6\n", "line 1: " + too_long},
      {repeat("wait 9000000000000\n", 3) + "down Esc\n", "line 2: " + too_long},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.script);
    const pc::host::ParsedScript parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, c.error) << c.script.substr(0, 60);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.script.end, 10'000'000'000'000'000'000u);
      ASSERT_FALSE(parsed.script.events.empty());
      EXPECT_LE(parsed.script.events.back().at, parsed.script.end);
    }
  }
}

}  // namespace
