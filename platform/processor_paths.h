// The processor paths of the routines that have several: each such routine
// has a table of its variants, the widest first and the portable C++ one
// last, each naming the processor features it needs. The first variant
// whose features the processor has and the paths may use is chosen once,
// when the program starts; calls go straight to it.
//
// The environment variable MAPWALK_SIMD names a level (avx512, avx2, sse2 on
// x86; neon on ARM; plain everywhere) that the paths keep within, for tests,
// benchmarks and bug reports: MAPWALK_SIMD=plain runs the portable C++ of
// every routine. A level above what the processor has gives what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc::processor {

// The features a variant may need, one bit each.
using Features = std::uint32_t;
inline constexpr Features kSse2 = 1u << 0, kAvx2 = 1u << 1, kAvx512f = 1u << 2, kAvx512bw = 1u << 3,
                          kAvx512vbmi = 1u << 4, kNeon = 1u << 5;

// A level of MAPWALK_SIMD: what the processor needs to run it (the feature
// that names it) and what the paths may use within it.
struct Level {
  std::string_view name;
  Features needs;
  Features allows;
};

// The levels of this build's processor architecture, the widest first, plain last.
std::span<const Level> levels();
// The features of the processor this runs on.
Features detected();
// What the paths may use: the processor's features within the level of
// MAPWALK_SIMD, or within `level` while a test or benchmark keeps to it.
Features allowed();
bool can_run(const Level& level);
// Keeps every routine within the level named (the environment's again
// for an empty name), choosing each routine's variant anew; false, and
// nothing changed, for a name that is no level of this build.
bool keep_to(std::string_view level);
// The name of the level the paths keep to now.
std::string_view level_in_force();

// One routine's choice, a table that lives as long as the program (at
// namespace scope). The base lets keep_to() reach every table.
class Choice {
 public:
  Choice(const Choice&) = delete;
  Choice& operator=(const Choice&) = delete;
  virtual void choose(Features allowed) = 0;

 protected:
  Choice();
  ~Choice() = default;
};

// The table of a routine's variants, of type Fn, and the one chosen.
template <class Fn>
class Paths final : public Choice {
 public:
  struct Variant {
    std::string_view name;
    Features needs;
    Fn* run;
  };
  // `variants` lives as long as the table; its last variant needs nothing.
  explicit Paths(std::span<const Variant> variants) : variants_(variants) { choose(allowed()); }

  Fn* chosen() const { return chosen_->run; }
  std::string_view chosen_name() const { return chosen_->name; }
  void choose(Features allowed) override {
    for (const Variant& v : variants_) {
      chosen_ = &v;
      if ((v.needs & ~allowed) == 0) break;
    }
  }

 private:
  std::span<const Variant> variants_;
  const Variant* chosen_ = nullptr;
};

}  // namespace pc::processor
