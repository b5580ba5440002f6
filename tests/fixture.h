// A fresh emulated PC for every test, with the program's output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/machine.h"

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
