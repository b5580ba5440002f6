// A fresh emulated PC for every test, with the program's output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/machine.h"

// Times at which tests switch the machine on late, to see the clock's far
// range: each run lasts a few emulated seconds from there.
struct LateStart {
  const char* what;
  pc::Nanoseconds power_on;
};
inline constexpr LateStart kLateStarts[] = {
    {"after 9 days", 9 * 86'400'000'000'000ULL},
    // 2^64 / 25 175 ns: where products of the frame arithmetic passed 64 bits.
    {"across 732 740.58 s", 732'740'000'000'000ULL},
    {"across 2^63 ns", (1ULL << 63) - 500'000'000},
    {"after 100 years", 100 * 31'557'600'000'000'000ULL},
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::machine().boot();
    pc::machine().set_output([this](std::string_view text) { output += text; });
  }
  void TearDown() override {
    pc::machine().files.reset();
    pc::machine().set_output([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  }

  // Runs `body` as the program would; returns the process status that its
  // exit() gave, or -1 if it returned normally.
  template <class F>
  int exit_status(F&& body) {
    try {
      std::forward<F>(body)();
    } catch (const pc::ProgramExit& e) {
      return e.code & 0xFF;
    }
    return -1;
  }

  pc::Machine& m = pc::machine();
  std::string output;
};
