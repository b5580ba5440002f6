// The processor paths' tables: a level keeps every table within it, and a
// variant that needs what the processor lacks is never chosen.
#include <gtest/gtest.h>

#include <string>

#include "platform/processor_paths.h"
#include "tests/processor_levels.h"

namespace {

namespace processor = pc::processor;

int avx512() { return 512; }
int avx2() { return 2; }
int sse2() { return 1; }
int neon() { return 16; }
int plain() { return 0; }

TEST(ProcessorPaths, each_level_the_processor_runs_chooses_its_own_variant_and_plain_is_last) {
  // One variant for each level of the build, as a routine's table names them.
  constexpr processor::Paths<int()>::Variant variants[] = {
      {"avx512", processor::kAvx512f, avx512}, {"avx2", processor::kAvx2, avx2}, {"sse2", processor::kSse2, sse2},
      {"neon", processor::kNeon, neon},       {"plain", 0, plain},
  };
  static processor::Paths<int()> paths(variants);
  ProcessorLevel level;
  int ran = 0;
  for (const processor::Level& l : processor::levels()) {
    if (!level.keep_to(std::string(l.name))) continue;
    EXPECT_EQ(processor::level_in_force(), l.name);
    EXPECT_EQ(paths.chosen_name(), l.name);
    ++ran;
  }
  EXPECT_GE(ran, 1);  // plain, at least
  EXPECT_EQ(paths.chosen_name(), "plain");
  EXPECT_EQ(paths.chosen()(), 0);
}

TEST(ProcessorPaths, a_variant_that_needs_more_than_the_processor_has_is_never_chosen) {
  constexpr processor::Features kMissing = 1u << 31;  // no processor has it
  constexpr processor::Paths<int()>::Variant variants[] = {{"missing", kMissing, avx512}, {"plain", 0, plain}};
  static processor::Paths<int()> paths(variants);
  ProcessorLevel level;
  for (const processor::Level& l : processor::levels()) {
    level.keep_to(std::string(l.name));
    EXPECT_EQ(paths.chosen_name(), "plain") << l.name;
  }
  EXPECT_EQ(processor::detected() & kMissing, 0u);
}

TEST(ProcessorPaths, an_unknown_level_changes_nothing) {
  ProcessorLevel level;
  ASSERT_TRUE(level.keep_to("plain"));
  EXPECT_FALSE(processor::keep_to("avx1024"));
  EXPECT_EQ(processor::level_in_force(), "plain");
}

}  // namespace
