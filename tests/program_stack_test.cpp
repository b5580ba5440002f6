// The program's own stack: calls to the host's stack and back, moments of
// the program's frames kept in a host call, and the way back to one.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/program_stack.h"

namespace {

using pc::ProgramStack;

// The program counts on its own stack and tells the host each count; the
// host keeps a moment at the second call and goes back to it at the fourth,
// once. The program's count goes back with the moment; the host's objects,
// changed after it was kept, stay as they are: the run's record on the
// host's stack above the run, a heap object the host owns, and the host
// call's own frame, which unwinds as it goes (AddressSanitizer's leak check
// and use-after-return mode would see a frame put back or left undone).
TEST(ProgramStack, going_back_puts_the_programs_frames_back_and_leaves_the_hosts_objects_as_they_are) {
  if (!ProgramStack::kKeepsFrames) GTEST_SKIP() << "this host keeps no moments";
  struct Run {
    ProgramStack stack;
    ProgramStack::Frames moment;
    std::vector<int> seen;  // the counts the host was told, in order
    std::unique_ptr<std::string> owned = std::make_unique<std::string>("before the moment");
    bool went_back = false;
  } run;
  run.stack.run(
      [](void* arg) {
        auto& r = *static_cast<Run*>(arg);
        for (int count = 1; count <= 5; ++count) {
          struct Told {
            Run& r;
            int count;
          } told{r, count};
          r.stack.call_host(
              [](void* arg) {
                auto& t = *static_cast<Told*>(arg);
                const std::string in_the_call = "count " + std::to_string(t.count);
                t.r.seen.push_back(t.count);
                if (t.count == 2 && t.r.moment.size() == 0) t.r.stack.keep(t.r.moment);
                if (t.count == 4 && !t.r.went_back) {
                  t.r.went_back = true;
                  *t.r.owned = "after the moment, " + in_the_call;
                  t.r.stack.go_back(t.r.moment);
                }
              },
              &told);
        }
      },
      &run);
  EXPECT_EQ(run.seen, (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5}));
  EXPECT_EQ(*run.owned, "after the moment, count 4");
  EXPECT_GT(run.moment.size(), 0u);
  EXPECT_LT(run.moment.size(), 64u * 1024) << "the moment holds more than the program's few frames";
}

// A throw in a host call comes out in the program, where it unwinds the
// program's frames; one that the program lets go comes out of run().
TEST(ProgramStack, a_throw_on_either_stack_unwinds_that_stack_and_comes_out_of_the_run) {
  ProgramStack stack;
  struct Run {
    ProgramStack& stack;
    std::string caught;
  } run{stack, {}};
  EXPECT_THROW(stack.run(
                   [](void* arg) {
                     auto& r = *static_cast<Run*>(arg);
                     try {
                       r.stack.call_host([](void*) { throw std::runtime_error("from the host"); }, nullptr);
                     } catch (const std::runtime_error& e) {
                       r.caught = e.what();
                     }
                     throw std::logic_error("from the program");
                   },
                   &run),
               std::logic_error);
  EXPECT_EQ(run.caught, "from the host");
  EXPECT_FALSE(stack.running());
}

}  // namespace
