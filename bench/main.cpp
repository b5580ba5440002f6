// Runs every row's two benchmarks and prints one table: our figure, the peer's
// figure from the same run, their ratio, the goal and whether it is met.
//
// Each figure is the CPU time of one iteration in the fastest of the
// repetitions. The usual Google Benchmark flags apply; --benchmark_out=FILE
// keeps every run as JSON.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace bench {
namespace {

std::map<std::string, std::string> failures;  // row name -> what went wrong in its set-up

// Collects the per-iteration CPU time of every repetition; prints a dot per
// benchmark to stderr so that a long run shows it is alive.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto own = run.counters.find(kPeerTime);
      const double ns = own != run.counters.end()
                            ? own->second.value
                            : run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      times[run.run_name.function_name].push_back(ns);
    }
    std::fputc('.', stderr);
  }
  void Finalize() override { std::fputc('\n', stderr); }

  std::map<std::string, std::vector<double>> times;  // benchmark name -> ns per iteration
};

// On a shared machine a repetition runs slower, never faster, than the
// operation can: while other work shares the core, up to 2 x slower, and on
// the machine of docs/performance.md the processor ran at full speed only in
// bursts of 20 to 30 ms. The fastest repetition of many short ones (shorter
// than such a burst) is the figure least disturbed, for our side and the
// peer's alike; the median of a few long ones put the same row's ratio 30 %
// higher or lower from run to run, and the fastest of 30 of 0.05 s still 10
// to 20 %.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::string duration(double ns) {
  char text[32];
  if (ns < 10) std::snprintf(text, sizeof text, "%.2f ns", ns);
  else if (ns < 1e3) std::snprintf(text, sizeof text, "%.1f ns", ns);
  else if (ns < 1e6) std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  else std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  return text;
}

std::string number(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string ours_name(const Row& row) { return row.name + " / ours"; }
std::string peer_name(const Row& row) { return row.name + " / " + row.peer; }

void print_notes(const std::vector<Note>& notes, const Collector& collector) {
  for (const Note& note : notes) {
    const auto times = collector.times.find(note.name);
    if (times == collector.times.end() || times->second.empty()) continue;
    std::printf("\n%s: %s each\n", note.name.c_str(), duration(fastest(times->second) / note.per_iteration).c_str());
  }
}

void print_table(const std::vector<Row>& rows, const Collector& collector) {
  std::size_t most = 0, fewest = SIZE_MAX;
  for (const auto& [name, times] : collector.times) {
    most = std::max(most, times.size());
    fewest = std::min(fewest, times.size());
  }
  if (fewest == most || most == 0)
    std::printf("Each figure is the CPU time of one operation in the fastest of %zu repetitions.\n\n", most);
  else
    std::printf("Each figure is the CPU time of one operation in the fastest of its row's repetitions (%zu, or %zu "
                "for the rows whose peer runs in a process of its own).\n\n",
                most, fewest);
  std::printf("| row | ours | peer | peer's figure | ratio | goal | |\n");
  std::printf("|---|---:|---|---:|---:|---|---|\n");
  for (const Row& row : rows) {
    const auto failure = failures.find(row.name);
    const auto ours = collector.times.find(ours_name(row));
    const auto theirs = collector.times.find(peer_name(row));
    const std::string goal = row.goal == Goal::speed_at_least
                                 ? "at least " + number(row.target) + " x the peer's speed"
                                 : "at most " + number(row.target) + " x the peer's time";
    const bool measured = ours != collector.times.end() || theirs != collector.times.end();
    if (failure == failures.end() && !measured) continue;  // left out by --benchmark_filter
    if (failure != failures.end() || ours == collector.times.end() || theirs == collector.times.end() ||
        ours->second.empty() || theirs->second.empty()) {
      std::printf("| %s | | %s | | | %s | not measured: %s |\n", row.name.c_str(), row.peer.c_str(), goal.c_str(),
                  failure != failures.end() ? failure->second.c_str() : "only one side ran");
      continue;
    }
    const double our_ns = fastest(ours->second), peer_ns = fastest(theirs->second);
    // The ratio is stated in the goal's own terms: speed (peer time / our
    // time) or time (our time / peer time).
    const double ratio = row.goal == Goal::speed_at_least ? peer_ns / our_ns : our_ns / peer_ns;
    const bool met = row.goal == Goal::speed_at_least ? ratio >= row.target : ratio <= row.target;
    std::printf("| %s | %s | %s | %s | %s %.2f | %s | %s |\n", row.name.c_str(), duration(our_ns).c_str(),
                row.peer.c_str(), duration(peer_ns).c_str(), row.goal == Goal::speed_at_least ? "speed" : "time",
                ratio, goal.c_str(), met ? "met" : "not met");
  }
}

}  // namespace

void fail(benchmark::State& state, const std::string& row, const std::string& why) {
  failures.emplace(row, why);
  state.SkipWithError(why.c_str());
}

}  // namespace bench

int main(int argc, char** argv) {
  // Defaults for a machine that others share: many short repetitions, in a
  // random order, so that each row has quiet moments to be measured in.
  std::vector<char*> args(argv, argv + argc);
  static std::string repetitions_flag = "--benchmark_repetitions=" + std::to_string(bench::kRepetitions);
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static std::string min_time_flag = "--benchmark_min_time=" + std::to_string(bench::kRepetitionSeconds);
  char* const repetitions = repetitions_flag.data();
  char* const min_time = min_time_flag.data();
  bool given_repetitions = false, given_min_time = false;
  for (char* flag : {repetitions, interleaving, min_time}) {
    const std::size_t name_length = std::strchr(flag, '=') - flag;
    bool given = false;
    for (int i = 1; i < argc; ++i) given |= std::strncmp(argv[i], flag, name_length) == 0;
    if (!given) args.insert(args.begin() + 1, flag);
    if (flag == repetitions) given_repetitions = given;
    if (flag == min_time) given_min_time = given;
  }
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  std::vector<bench::Row> rows;
  bench::add_copy_rows(rows);
  bench::add_pcx_rows(rows);
  bench::add_frame_rows(rows);
  bench::add_move_rows(rows);
  bench::add_shot_rows(rows);
  bench::add_clip_rows(rows);
  for (const bench::Row& row : rows) {
    benchmark::internal::Benchmark* ours = benchmark::RegisterBenchmark(bench::ours_name(row).c_str(), row.ours);
    benchmark::internal::Benchmark* peer = benchmark::RegisterBenchmark(bench::peer_name(row).c_str(), row.theirs);
    if (!row.peer_times_itself) continue;
    // One process a repetition: both sides of the row run the fewer, longer
    // repetitions, alike.
    peer->Iterations(1);
    if (!given_min_time) ours->MinTime(bench::kProcessRepetitionSeconds);
    if (!given_repetitions) {
      ours->Repetitions(bench::kProcessRepetitions);
      peer->Repetitions(bench::kProcessRepetitions);
    }
  }
  std::vector<bench::Note> notes;
  bench::add_clock_notes(notes);
  for (const bench::Note& note : notes) benchmark::RegisterBenchmark(note.name.c_str(), note.measure);

  bench::Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  bench::print_table(rows, collector);
  bench::print_notes(notes, collector);
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
