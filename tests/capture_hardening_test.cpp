// Files written through a temporary beside their name: whatever goes wrong,
// the message gives the system's reason (or "write failed" when the writer
// gave up by itself), nothing half-written is left under the name, a file
// that was there keeps its bytes, and no temporary stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/capture.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomically, every_failure_names_its_reason_and_leaves_nothing_behind) {
  std::string pattern = (fs::temp_directory_path() / "mapwalk-capture-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "folder.png");
  std::ofstream(dir / "old.raw") << "old";

  // Writes half, then fails as a writer of its own would, with errno left
  // over from an earlier call that has nothing to do with it.
  auto half_then_fail = [](std::FILE* f) {
    std::fputs("half", f);
    errno = ENOTTY;
    return false;
  };
  auto half_then_fail_quietly = [](std::FILE* f) {
    std::fputs("half", f);
    return false;
  };
  auto whole = [](std::FILE* f) { return std::fputs("new", f) >= 0; };

  struct Case {
    fs::path path;
    std::function<bool(std::FILE*)> write;
    std::string reason;  // "" when the write must succeed
  };
  const Case cases[] = {
      {dir / "missing" / "a.png", whole, "No such file or directory"},
      {dir / "folder.png", whole, "Is a directory"},
      {dir / "old.raw", half_then_fail, "Inappropriate ioctl for device"},
      {dir / "old.raw", half_then_fail_quietly, "write failed"},
      {dir / "fresh.raw", half_then_fail_quietly, "write failed"},
  };
  for (const Case& c : cases) {
    errno = EAGAIN;  // stale: no writer here sets it by accident
    const std::string error = pc::host::write_file_atomically(c.path, c.write);
    EXPECT_EQ(error, c.path.string() + ": cannot write: " + c.reason);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder.png", "old.raw"})) << c.path;
    EXPECT_EQ(read_file(dir / "old.raw"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
  }
  EXPECT_EQ(pc::host::write_file_atomically(dir / "old.raw", whole), "");
  EXPECT_EQ(read_file(dir / "old.raw"), "new");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder.png", "old.raw"}));
  fs::remove_all(dir);
}

}  // namespace
