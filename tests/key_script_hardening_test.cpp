// Key scripts whose times add up past what the machine's clock can count:
// the line that takes the script past 10^8 ms is reported, where the sum
// would otherwise run past the clock's frame arithmetic or wrap round and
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

TEST(KeyScriptLength, a_script_may_run_up_to_a_hundred_million_milliseconds_and_no_longer) {
  struct Case {
    std::string script;
    std::string error;  // "" for a good script
  };
  const Case cases[] = {
      {"wait 100000000\ndown Esc\n", ""},
      {"wait 99999999\npress Esc 1\n", ""},
      {"wait 100000000\nwait 0.000001\n", "line 2: the script runs longer than 100000000 ms"},
      {"wait 60000000\npress Esc 40000001\n", "line 2: the script runs longer than 100000000 ms"},
      {"wait 1000000000\n", "line 1: the script runs longer than 100000000 ms"},
      // So many that the nanoseconds would pass 2^64 and start again near 0.
      {repeat("wait 1000000000\n", 18447) + "down Esc\n", "line 1: the script runs longer than 100000000 ms"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.script);
    const pc::host::ParsedScript parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, c.error) << c.script.substr(0, 60);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.script.end, 100'000'000'000'000u);
      ASSERT_FALSE(parsed.script.events.empty());
      EXPECT_LE(parsed.script.events.back().at, parsed.script.end);
    }
  }
}

}  // namespace
