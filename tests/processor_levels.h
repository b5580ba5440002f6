// Tests run once for each processor level of the build (avx512, avx2, sse2,
// plain on x86; neon, plain on ARM): a suite whose fixture holds a
// ProcessorLevel and that is instantiated with MAPWALK_PROCESSOR_LEVELS(Suite)
// runs every routine's variant of that level, skipped where this processor
// cannot run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/processor_paths.h"

inline std::vector<std::string> processor_level_names() {
  std::vector<std::string> names;
  for (const pc::processor::Level& level : pc::processor::levels()) names.emplace_back(level.name);
  return names;
}

// Keeps the paths to the test's level while it lives; false where the
// processor cannot run the level (the test then skips).
class ProcessorLevel {
 public:
  bool keep_to(const std::string& name) {
    for (const pc::processor::Level& level : pc::processor::levels())
      if (level.name == name && pc::processor::can_run(level)) return pc::processor::keep_to(name);
    return false;
  }
  ~ProcessorLevel() { pc::processor::keep_to(""); }
};

#define MAPWALK_PROCESSOR_LEVELS(suite)                                                     \
  INSTANTIATE_TEST_SUITE_P(Level, suite, ::testing::ValuesIn(processor_level_names()), \
                           [](const ::testing::TestParamInfo<std::string>& info) { return info.param; })
