// The benchmark rows: each is our operation and a peer doing the same work on
// the same data, measured in the same run, with the goal the ratio must meet.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Function = void (*)(benchmark::State&);

// How a row compares the two figures.
enum class Goal {
  speed_at_least,  // peer time / our time >= target: we are at least `target` times as fast
  time_at_most,    // our time / peer time <= target: we take at most `target` times as long
};

struct Row {
  std::string name;  // what is measured, as the table shows it
  std::string peer;  // who does the same work beside it
  Function ours;
  Function theirs;
  Goal goal;
  double target;
  // The peer runs in a process of its own and reports its CPU time for one
  // operation itself (kPeerTime); its benchmark makes one call a repetition.
  bool peer_times_itself = false;
};

// How many repetitions a row's two sides run by default, and for how long
// each. A peer that times itself in a process of its own (and our side
// beside it) runs fewer, longer ones: one process a repetition.
inline constexpr int kRepetitions = 300;
inline constexpr double kRepetitionSeconds = 0.005;
inline constexpr int kProcessRepetitions = 30;
inline constexpr double kProcessRepetitionSeconds = 0.05;

// The counter through which a peer that times itself reports, in ns.
inline constexpr char kPeerTime[] = "peer_ns";

// A figure printed under the table, with no peer and no goal.
struct Note {
  std::string name;
  Function measure;
  double per_iteration;  // how many of the things named one iteration does
};

// Each benchmark source adds its rows, in table order.
void add_copy_rows(std::vector<Row>& rows);
void add_pcx_rows(std::vector<Row>& rows);
void add_frame_rows(std::vector<Row>& rows);
void add_move_rows(std::vector<Row>& rows);
void add_shot_rows(std::vector<Row>& rows);
void add_clip_rows(std::vector<Row>& rows);
void add_clock_notes(std::vector<Note>& notes);

// A failure in a benchmark's set-up (wrong pixels, say): the row then shows
// the message instead of figures.
void fail(benchmark::State& state, const std::string& row, const std::string& why);

// Test data, the same every run.

inline constexpr int kWidth = 320, kHeight = 200;

// A 320 x 200 picture laid out like the scene's sheets: three rows of 20 x 20
// tiles (flat, striped, speckled, framed), a band of 16 x 16 figures on colour
// 0 at rows 62 to 77, then gradient bands with a patch of noise.
std::vector<std::uint8_t> test_picture();
inline constexpr int kFigureRow = 62;
// 256 colours of 8-bit red, green, blue.
std::vector<std::uint8_t> test_palette();
// Photograph-like pictures, each with its 256 colours of 8 bits:
// a scene (sky, sun, hills, a textured field) in 3-3-2 colours with
// Floyd-Steinberg dithering, so that neighbouring pixels seldom repeat;
// a plasma, smooth bands of a 256-colour ramp, not dithered; and a
// horizontal gradient through all 256 colours, the same on every line.
struct Picture {
  std::vector<std::uint8_t> pixels, palette;
};
Picture dithered_photograph();
Picture plasma();
Picture horizontal_gradient();
// The picture as a 256-colour PCX file: header, run-length lines, palette record.
std::vector<std::uint8_t> encode_pcx(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& palette);

// A 320 x 200 buffer in which runs of 1 to 16 pixels alternate between colour
// 0 and other colours: about half of every rectangle is colour 0.
std::vector<std::uint8_t> half_transparent_picture();

// Boots the emulated PC with no host: virtual time, no window.
void boot_machine();
// A file of this process in the temporary folder: mapwalk-bench-NAME-PID.EXTENSION.
std::filesystem::path temp_file(const std::string& name, const std::string& extension);
// The test picture on the screen in mode 13h, its palette in the DAC.
void show_test_picture();

}  // namespace bench
