/*
 * Detects the processor's features once and masks them with a level taken from the environment,
 * giving the set from which routine tables pick their variants. Each table registers itself on
 * construction, and the shared state is built on first use. Changing the level later makes every
 * registered table choose again.
 */
#include "platform/processor_paths.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"

namespace pc::processor {
namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr Features kAvx512 = kAvx512f | kAvx512bw | kAvx512vbmi;
// The first entry is the default. A processor with avx512f but not avx512vbmi still runs avx512;
// allowed() then masks the vbmi bit out.
constexpr Level kLevels[] = {
    {"avx512", kAvx512f, kSse2 | kAvx2 | kAvx512},
    {"avx2", kAvx2, kSse2 | kAvx2},
    {"sse2", kSse2, kSse2},
    {"plain", 0, 0},
};
#elif defined(__ARM_NEON)
constexpr Level kLevels[] = {
    {"neon", kNeon, kNeon},
    {"plain", 0, 0},
};
#else
constexpr Level kLevels[] = {
    {"plain", 0, 0},
};
#endif

Features detect() {
  Features f = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();  // the tables choose before main
  if (__builtin_cpu_supports("sse2")) f |= kSse2;
  if (__builtin_cpu_supports("avx2")) f |= kAvx2;
  if (__builtin_cpu_supports("avx512f")) f |= kAvx512f;
  if (__builtin_cpu_supports("avx512bw")) f |= kAvx512bw;
  if (__builtin_cpu_supports("avx512vbmi")) f |= kAvx512vbmi;
#elif defined(__ARM_NEON)
  f |= kNeon;  // every AArch64 processor has it
#endif
  return f;
}

const Level* find(std::string_view name) {
  for (const Level& level : kLevels)
    if (level.name == name) return &level;
  return nullptr;
}

// The level MAPWALK_SIMD names; the widest where it is not set.
const Level& from_environment() {
  const char* asked = std::getenv("MAPWALK_SIMD");
  if (!asked || !*asked) return kLevels[0];
  if (const Level* level = find(asked)) return *level;
  std::string names;
  for (const Level& level : kLevels) {
    if (!names.empty()) names += ", ";
    names += level.name;
  }
  log_once("MAPWALK_SIMD", "names none of the levels " + names + ": the processor's own paths are used");
  return kLevels[0];
}

struct State {
  Features detected = detect();
  const Level* level = &from_environment();
  std::vector<Choice*> choices;
};
// A local static, because tables at namespace scope elsewhere get here before main, in no fixed
// order between files.
State& state() {
  static State s;
  return s;
}

}  // namespace

std::span<const Level> levels() { return kLevels; }
Features detected() { return state().detected; }
Features allowed() { return state().detected & state().level->allows; }
bool can_run(const Level& level) { return (level.needs & ~state().detected) == 0; }
std::string_view level_in_force() { return state().level->name; }

bool keep_to(std::string_view name) {
  const Level* level = name.empty() ? &from_environment() : find(name);
  if (!level) return false;
  // Must precede the loop, since allowed() reads it; an unknown name has already returned with
  // nothing changed.
  state().level = level;
  for (Choice* c : state().choices) c->choose(allowed());
  return true;
}

// Stores only the address: the derived table is not constructed yet, so its own constructor makes
// the first choice.
Choice::Choice() { state().choices.push_back(this); }

}  // namespace pc::processor
