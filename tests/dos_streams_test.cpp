// DOS streams: what a program reads through fgetc, fread, fseek and ftell,
// and what the reading costs. fgetc's inline path charges its bytes later,
// as one; everything the program and the host see must be as if each byte
// had been charged on its own: the same bytes, the same emulated time, the
// same service points at the same bytes.
#include <sstream>

#include "pcx_files.h"

namespace {

using namespace pcx_test;

// Notes each service point: when it came, and how many bytes the program
// had read by then.
class ServiceLog : public pc::Host {
 public:
  explicit ServiceLog(pc::Nanoseconds interval) : interval_(interval) {}
  void present(const pc::Screen&, std::uint64_t frame) override { log << "present " << frame << "\n"; }
  pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds now) override {
    log << "service " << now << " after " << bytes_read << " bytes\n";
    return now + interval_;
  }
  std::uint64_t bytes_read = 0;
  std::ostringstream log;

 private:
  pc::Nanoseconds interval_;
};

// How single bytes are read: fgetc on the stream; fgetc on the stream held for
// each stretch of bytes (HeldStream); or a one-byte fread each, the same charge
// made at once.
enum class Via { fgetc, held, fread };

// One way a program reads its file.
struct Reading {
  const char* what;
  void (*read)(dos::FILE* f, ServiceLog& host, std::ostringstream& seen, Via via);
};

// Reads up to `count` bytes, one at a time, and a read past the end if the
// file ends first; false then.
bool read_bytes(dos::FILE* f, std::size_t count, ServiceLog& host, std::ostringstream& seen, Via via) {
  const auto stretch = [&](auto&& one_byte) {
    for (std::size_t k = 0; k < count; ++k, ++host.bytes_read) {
      const int c = one_byte();
      if (c == EOF) {
        seen << "EOF " << one_byte() << ' ';  // a read at the end is charged too
        return false;
      }
      seen << c << ' ';
    }
    return true;
  };
  if (via == Via::fgetc) return stretch([f] { return dos::fgetc(f); });
  if (via == Via::held) {
    dos::HeldStream held(f);
    return stretch([&held] { return dos::fgetc(held); });
  }
  return stretch([f] {
    std::uint8_t b;
    return dos::fread(&b, 1, 1, f) == 1 ? b : EOF;
  });
}

void to_the_end(dos::FILE* f, ServiceLog& host, std::ostringstream& seen, Via via) {
  read_bytes(f, SIZE_MAX, host, seen, via);
}

void between_copies(dos::FILE* f, ServiceLog& host, std::ostringstream& seen, Via via) {
  // The other charges of a decoder between stretches of bytes: a row copied
  // every few bytes, and now and then some idle time.
  for (int k = 1; read_bytes(f, 37, host, seen, via); ++k) {
    pc::machine().memory.copy(FarPtr(0x3000, 0), FarPtr(0x2000, 0), 320, pc::Copy::opaque);
    if (k % 27 == 0) pc::machine().idle_for(3'000);
  }
}

void with_blocks_and_seeks(dos::FILE* f, ServiceLog& host, std::ostringstream& seen, Via via) {
  std::uint8_t block[700];
  for (int round = 0; round < 12; ++round) {
    read_bytes(f, 300, host, seen, via);
    const std::size_t got = dos::fread(block, 1, sizeof block, f);
    host.bytes_read += got;
    seen << "| " << got << ' ' << int(block[0]) << " @" << dos::ftell(f) << ' ';
    // Back within what is buffered, forward past it, and to absolute places.
    dos::fseek(f, round % 3 == 0 ? -450 : 1200, SEEK_CUR);
    if (round % 4 == 1) dos::fseek(f, 5 * round, SEEK_SET);
    if (round == 7) dos::fseek(f, -100, SEEK_END);
    seen << "@" << dos::ftell(f) << ' ';
  }
  to_the_end(f, host, seen, via);
}

struct Outcome {
  std::string seen, log;
  pc::Nanoseconds now;
};

class DosStreams : public PcxTest {
 protected:
  Outcome run(const Reading& r, pc::Nanoseconds interval, Via via) {
    ServiceLog host(interval);
    m.boot(&host);
    m.files.set_current_directory(dir);
    m.idle_for(2'000'000);
    std::ostringstream seen;
    dos::FILE* f = dos::fopen("DATA.BIN", "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    r.read(f, host, seen, via);
    dos::fclose(f);
    Outcome out{seen.str(), host.log.str(), m.clock.now()};
    m.boot();
    return out;
  }
};

TEST_F(DosStreams, fgetc_held_or_not_meets_the_same_service_points_at_the_same_bytes_as_reads_charged_one_by_one) {
  // Longer than a stream's buffer, so that it is refilled on the way.
  Bytes data(pc::Stream::kBufferSize * 2 + 777);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 131 + i / 256);
  write_file(dir / "DATA.BIN", data);
  const Reading readings[] = {
      {"every byte to the end", to_the_end},
      {"bytes between copies and idle time", between_copies},
      {"bytes, blocks and seeks", with_blocks_and_seeks},
  };
  // A service point at every byte, every few hundred bytes, and seldom.
  const pc::Nanoseconds intervals[] = {1, 41'000, 10'000'000};
  for (const Reading& r : readings)
    for (pc::Nanoseconds interval : intervals) {
      const Outcome plain = run(r, interval, Via::fread);
      EXPECT_GT(std::count(plain.log.begin(), plain.log.end(), '\n'), 2) << r.what;
      for (Via via : {Via::fgetc, Via::held}) {
        const Outcome fast = run(r, interval, via);
        const char* how = via == Via::held ? " (held)" : "";
        EXPECT_EQ(fast.seen, plain.seen) << r.what << how << ", service every " << interval << " ns";
        EXPECT_EQ(fast.now, plain.now) << r.what << how << ", service every " << interval << " ns";
        EXPECT_TRUE(fast.log == plain.log) << r.what << how << ", service every " << interval << " ns";
      }
    }
}

TEST_F(DosStreams, a_stream_closed_or_left_open_has_made_its_charges) {
  write_file(dir / "DATA.BIN", Bytes(5000, 7));
  for (bool close : {true, false}) {
    m.boot();
    m.files.set_current_directory(dir);
    const pc::Nanoseconds start = m.clock.now();
    dos::FILE* f = dos::fopen("DATA.BIN", "rb");
    ASSERT_NE(f, nullptr);
    for (int k = 0; k < 1234; ++k) dos::fgetc(f);
    if (close) dos::fclose(f);
    else m.files.reset();  // DOS closes what the program left open
    EXPECT_EQ(m.clock.now() - start, 1234 * pc::cost::kFileByte) << (close ? "closed" : "left open");
  }
}

TEST_F(DosStreams, writes_land_where_the_stream_is_after_reads) {
  write_file(dir / "DATA.BIN", Bytes{'a', 'b', 'c', 'd', 'e', 'f'});
  dos::FILE* f = dos::fopen("DATA.BIN", "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fgetc(f), 'a');
  EXPECT_EQ(dos::fgetc(f), 'b');
  EXPECT_EQ(dos::fwrite("XY", 1, 2, f), 2u);
  EXPECT_EQ(dos::ftell(f), 4);
  EXPECT_EQ(dos::fgetc(f), 'e');
  dos::fseek(f, 0, SEEK_SET);
  EXPECT_EQ(dos::fgetc(f), 'a');
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(read_file(dir / "DATA.BIN"), (Bytes{'a', 'b', 'X', 'Y', 'e', 'f'}));
  EXPECT_EQ(dos::fopen("DATA.BIN", "q"), nullptr);
}

}  // namespace
