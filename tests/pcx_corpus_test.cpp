// readpcxfilebuf against pictures written by other encoders (tests/pcx-corpus):
// every full 320 x 200 picture decodes to the encoder's own pixels and palette.
//
// The one place where the reader's result differs from the encoders' decoders
// is the palette: the reader keeps 6-bit DAC values, so each expected 8-bit
// component is compared shifted right by two.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pcx_files.h"

namespace {

using namespace pcx_test;

const fs::path kCorpus = fs::path(MAPWALK_SOURCE_DIR) / "tests" / "pcx-corpus";

struct Picture {
  std::string file;
  std::int32_t offset = 0;
  std::string encoder;
  int width = 0;
  int height = 0;
  // The expected data: NAME.idx / NAME.pal, or sheetN_atOFF.idx / .pal for a sheet.
  std::string expected() const {
    const std::string stem = file.substr(0, file.rfind('.'));
    return file.ends_with(".dat") ? stem + "_at" + std::to_string(offset) : stem;
  }
};

std::vector<Picture> full_pictures() {
  std::ifstream in(kCorpus / "MANIFEST.tsv");
  std::vector<Picture> out;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Picture p;
    std::string offset, width, height;
    std::getline(fields, p.file, '\t');
    std::getline(fields, offset, '\t');
    std::getline(fields, p.encoder, '\t');
    std::getline(fields, width, '\t');
    std::getline(fields, height, '\t');
    p.offset = std::stoi(offset);
    p.width = std::stoi(width);
    p.height = std::stoi(height);
    if (p.width == 320 && p.height == 200) out.push_back(p);
  }
  return out;
}

Bytes six_bit(Bytes rgb8) {
  for (auto& c : rgb8) c = std::uint8_t(c >> 2);
  return rgb8;
}

class PcxCorpus : public PcxTest {
 protected:
  // Reads one picture of the corpus and checks pixels, DAC and palette record.
  void check(const Picture& p) {
    SCOPED_TRACE(p.file + " at " + std::to_string(p.offset) + " (" + p.encoder + ")");
    const Bytes pixels = read_file(kCorpus / (p.expected() + ".idx"));
    const Bytes palette = six_bit(read_file(kCorpus / (p.expected() + ".pal")));
    ASSERT_EQ(pixels.size(), 64000u);
    ASSERT_EQ(palette.size(), 768u);

    FarPtr buffer;
    ASSERT_EQ(readpcxfilebuf(p.file.c_str(), &buffer, p.offset), 0);
    EXPECT_EQ(picture(buffer), pixels);
    EXPECT_EQ(dac_bytes(), palette);
    const auto* record = reinterpret_cast<const std::uint8_t*>(Color256Palette.Palette);
    EXPECT_EQ(Bytes(record, record + 768), palette);
    dos::farfree(buffer);
  }
  void boot_in_corpus() {
    m.boot();
    m.files.set_current_directory(kCorpus);
    setvmode(0x13);
  }
};

TEST_F(PcxCorpus, every_full_picture_decodes_to_the_encoders_pixels_and_palette) {
  const std::vector<Picture> pictures = full_pictures();
  ASSERT_FALSE(pictures.empty()) << "no pictures listed in " << (kCorpus / "MANIFEST.tsv");
  std::map<std::string, int> per_encoder;
  for (const Picture& p : pictures) {
    boot_in_corpus();
    check(p);
    EXPECT_EQ(master(), six_bit(read_file(kCorpus / (p.expected() + ".pal")))) << p.file;
    ++per_encoder[p.encoder];
  }
  EXPECT_EQ(per_encoder.size(), 3u);  // imagemagick, netpbm, pillow
  EXPECT_TRUE(m.heap.blocks().empty());
}

TEST_F(PcxCorpus, sheets_read_right_from_both_offsets_and_keep_the_first_palette) {
  std::map<std::string, std::vector<Picture>> sheets;
  for (const Picture& p : full_pictures())
    if (p.file.ends_with(".dat")) sheets[p.file].push_back(p);
  ASSERT_FALSE(sheets.empty());

  for (const auto& [file, pictures] : sheets) {
    SCOPED_TRACE(file);
    ASSERT_EQ(pictures.size(), 2u);
    const Bytes first_palette = six_bit(read_file(kCorpus / (pictures[0].expected() + ".pal")));
    ASSERT_NE(first_palette, six_bit(read_file(kCorpus / (pictures[1].expected() + ".pal"))));

    // In the scene's order, then the second picture alone, then the first again.
    boot_in_corpus();
    check(pictures[0]);
    check(pictures[1]);
    EXPECT_EQ(master(), first_palette);
    check(pictures[0]);

    boot_in_corpus();
    check(pictures[1]);
    check(pictures[0]);
    EXPECT_EQ(master(), six_bit(read_file(kCorpus / (pictures[1].expected() + ".pal"))));
  }
}

}  // namespace
