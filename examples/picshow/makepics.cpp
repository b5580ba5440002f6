// makepics: draws the picture show's pictures and writes them as PCX files.
//
//   makepics OUT
//
// writes OUT/title.pcc, harbour.pcx, boat.pcc, plasma.pcx and rings.pcc: each
// a 256-colour PCX picture with its palette record.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "examples/picshow/pictures.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: makepics OUT\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "makepics: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  try {
    for (const pictures::Picture& p : pictures::kPictures) {
      const auto bytes = art::encode_pcx(p.draw());
      std::ofstream file(out / p.file, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!file.flush()) {
        std::fprintf(stderr, "makepics: cannot write %s\n", (out / p.file).c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makepics: %s\n", e.what());
    return 1;
  }
  return 0;
}
