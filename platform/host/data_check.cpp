#include "platform/host/data_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/host/printable.h"

namespace pc::host {

std::string check_data_files(const std::string& program_name, const std::filesystem::path& dir,
                             const std::vector<std::string>& files, const std::string& remedy) {
  const std::string shown_dir = printable(dir.string());
  std::string missing, unusable;
  for (const std::string& file : files) {
    // Found as the program will find it: its name in any case.
    const std::filesystem::path path = find_dos_name(dir, file.c_str());
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
      missing += (missing.empty() ? "" : " and ") + file;
    } else if (!std::filesystem::is_regular_file(status)) {
      unusable += program_name + ": " + file + " in " + shown_dir + " is not a file\n";
    } else if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
    } else {
      unusable += program_name + ": cannot read " + file + " in " + shown_dir + ": " + std::strerror(errno) + "\n";
    }
  }
  if (missing.empty()) return unusable;
  return program_name + ": " + missing + " not found in " + shown_dir + " (" + remedy + ")\n" + unusable;
}

}  // namespace pc::host
