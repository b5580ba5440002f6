// DOS file names on the host: found whatever their case, the exact name first,
// not cut to 8.3; a file the program creates keeps the name it was given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcx_files.h"

namespace {

using namespace pcx_test;

class DosFiles : public PcxTest {
 protected:
  // Each file holds its own host name.
  void make(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      fs::create_directories((dir / n).parent_path());
      write_file(dir / n, Bytes(n.begin(), n.end()));
    }
  }
  // What the program reads from `name` as a stream and as a handle; "" if it cannot open it.
  std::string through_stream(const char* name) {
    dos::FILE* f = dos::fopen(name, "rb");
    if (!f) return "";
    char text[64] = {};
    dos::fread(text, 1, sizeof text - 1, f);
    dos::fclose(f);
    return text;
  }
  std::string through_handle(const char* name) {
    const int h = dos::open(name, O_RDONLY | O_BINARY);
    if (h < 0) return "";
    char text[64] = {};
    dos::read(h, text, sizeof text - 1);
    dos::close(h);
    return text;
  }
  std::vector<std::string> names_in_dir() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DosFiles, an_existing_file_opens_whatever_the_case_and_the_exact_name_wins) {
  struct Case {
    std::vector<std::string> host;
    const char* name;
    std::string opens;  // the host file, or "" for none
  };
  const Case cases[] = {
      {{"pic.pcx"}, "PIC.PCX", "pic.pcx"},
      {{"GWMAP.001"}, "gwmap.001", "GWMAP.001"},
      {{"GwPic.Dat"}, "gWpIC.dAT", "GwPic.Dat"},
      {{"Data/Map.Bin"}, "DATA\\MAP.BIN", "Data/Map.Bin"},
      {{"pic.pcx", "PIC.PCX"}, "PIC.PCX", "PIC.PCX"},
      {{"pic.pcx", "PIC.PCX"}, "pic.pcx", "pic.pcx"},
      {{"pic.pcx", "PIC.PCX"}, "Pic.Pcx", "PIC.PCX"},  // neither exact: the first in byte order
      {{"longername.text"}, "LONGERNAME.TEXT", "longername.text"},
      {{"longername.text"}, "LONGERNA.TEX", ""},  // no 8.3 short names
      {{"pic.pcx"}, "pic.pc", ""},
      {{"\xC3\xA4.pcx"}, "\xC3\x84.PCX", ""},  // only ASCII letters have a case here
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    make(c.host);
    EXPECT_EQ(through_stream(c.name), c.opens) << c.name;
    EXPECT_EQ(through_handle(c.name), c.opens) << c.name;
  }
}

TEST_F(DosFiles, a_new_file_keeps_its_name_and_an_existing_one_is_written_in_place) {
  make({"Old.Pal", "Data/x"});
  const struct {
    const char* name;
    bool stream;
  } writes[] = {{"NEW.PAL", false}, {"data\\New.Txt", true}, {"OLD.PAL", false}, {"old.pal", true}};
  for (const auto& w : writes) {
    if (w.stream) {
      dos::FILE* f = dos::fopen(w.name, "wb");
      ASSERT_NE(f, nullptr) << w.name;
      dos::fwrite(w.name, 1, std::strlen(w.name), f);
      dos::fclose(f);
    } else {
      const int h = dos::open(w.name, O_WRONLY | O_CREAT | O_BINARY, S_IREAD | S_IWRITE);
      ASSERT_GE(h, 0) << w.name;
      dos::write(h, w.name, unsigned(std::strlen(w.name)));
      dos::close(h);
    }
  }
  EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"Data", "Data/New.Txt", "Data/x", "NEW.PAL", "Old.Pal"}));
  EXPECT_EQ(through_stream("Old.Pal"), "old.pal");  // the last write went into it
}

TEST_F(DosFiles, the_palette_loader_finds_its_file_in_any_case) {
  Bytes dac(768);
  for (int k = 0; k < 768; ++k) dac[std::size_t(k)] = std::uint8_t(k % 64);
  write_file(dir / "dac.768", dac);
  loadrgb("DAC.768");
  EXPECT_EQ(dac_bytes(), dac);
}

}  // namespace
