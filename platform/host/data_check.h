// The check of a program's data files before the machine starts: each must
// be in the data folder (under its name in any case, as DOS finds it), be a
// file and be readable.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pc::host {

// What is wrong, one line each, prefixed with `program_name`: a folder that
// is no folder (with `remedy`, how to say where the files are) or cannot be
// read (with the system's reason), alone; else the files not found (with
// `remedy`), then those that are no file or cannot be read; the folder as
// printable() shows it. Empty when all is well.
std::string check_data_files(const std::string& program_name, const std::filesystem::path& dir,
                             const std::vector<std::string>& files, const std::string& remedy);

}  // namespace pc::host
