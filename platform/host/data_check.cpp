#include "platform/host/data_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/host/printable.h"

namespace pc::host {

std::string check_data_files(const std::string& program_name, const std::filesystem::path& dir,
                             const std::vector<std::string>& files, const std::string& remedy) {
  const std::string shown_dir = printable(dir.string());
  // The folder itself first: one that is there but cannot be searched or
  // listed hides its files, which are then not "not found".
  struct stat folder {};
  if (::stat(dir.c_str(), &folder) == 0) {
    if (!S_ISDIR(folder.st_mode))
      return program_name + ": the data folder " + shown_dir + " is not a folder (" + remedy + ")\n";
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
      return program_name + ": cannot read the data folder " + shown_dir + ": " + std::strerror(errno) + "\n";
    ::closedir(listing);
  } else if (errno != ENOENT) {  // a loop of links, a name too long, a file on the way
    return program_name + ": cannot read the data folder " + shown_dir + ": " + std::strerror(errno) + "\n";
  }
  std::string missing, unusable;
  for (const std::string& file : files) {
    // Found as the program will find it: its name in any case.
    const std::filesystem::path path = find_dos_name(dir, file.c_str());
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      if (errno == ENOENT)
        missing += (missing.empty() ? "" : " and ") + file;
      else
        unusable += program_name + ": cannot read " + file + " in " + shown_dir + ": " + std::strerror(errno) + "\n";
    } else if (!S_ISREG(status.st_mode)) {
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
