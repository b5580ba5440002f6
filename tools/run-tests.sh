#!/usr/bin/env bash
# Sets up, builds (warnings as errors) and runs every test, with GCC and
# with clang; checks that the run command's build prints no warning and that
# its installed library links with either compiler; runs the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, GCC's and
# clang's (whose UBSan also checks float-to-integer conversions), and once
# more with the program on the host's stack, as the page runs it; runs each
# fuzzer for a short bounded time (MAPWALK_FUZZ_SECONDS each, default 45; 0
# leaves the fuzzers out); and tests the page, built with emscripten, in
# Chromium.
#
# The stages share the machine: on four CPUs or more (nproc) the builds run
# side by side and each stage starts as soon as what it needs is built, the
# fuzzers side by side too; on fewer the stages run one after another, as
# each build uses every CPU anyway. Each stage writes a log of its own; the
# log of a stage that fails is printed, and the script ends with status 1
# once the others are done.
set -euo pipefail
cd "$(dirname "$0")/.."

cpus=$(nproc)
seconds=${MAPWALK_FUZZ_SECONDS:-45}
packages=(libgtest-dev xvfb help2man emscripten node-acorn chromium chromium-driver python3-selenium clang libclang-rt-14-dev)
tools/setup-debian.sh "${packages[@]}"

logs=$(mktemp -d)
started=$(date +%s)
trap 'rm -rf "$logs"' EXIT

# The two builds whose tests take longest to reach come first; the others
# give way to them and to the fuzzers and tests that run beside them.
build() { cmake --build "$1" -j"$cpus"; }
build_later() { nice -n 10 cmake --build "$1" -j"$cpus"; }

# The stages. Each runs with its output in its log; the `done` files mark
# builds that others wait for.
native_build() {
  cmake -S . -B build-tests -DMAPWALK_WERROR=ON
  build build-tests
}
# The tests of build $1, with a folder of temporary files of their own: the
# tests name theirs after themselves, the same in every build, and the
# builds' tests run side by side. (A short name: the tests' messages quote
# their files' names up to 60 characters, and the tests expect them whole.)
run_ctest() {
  local tmp status=0
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/mw.XXX")
  TMPDIR=$tmp ctest --test-dir "$1" --output-on-failure -j"$cpus" || status=$?
  rm -rf "$tmp"
  return $status
}
native_tests() {
  run_ctest build-tests
}
# The same build and tests with clang, warnings as errors.
clang_build() {
  cmake -S . -B build-tests-clang -DMAPWALK_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  build_later build-tests-clang
}
clang_tests() {
  run_ctest build-tests-clang
}
# The program on the host's stack, as the page runs it (no ucontext, no
# moments kept): the same tests natively.
host_stack_build() {
  cmake -S . -B build-tests-host-stack -DMAPWALK_WERROR=ON -DMAPWALK_UCONTEXT=OFF
  build_later build-tests-host-stack
}
host_stack_tests() {
  run_ctest build-tests-host-stack
}
# The run command's build (release, optimised across modules, where some
# warnings only show when the whole program is linked) prints no warning:
# it is a new user's first build.
release_build() {
  local log="$logs/release-build.out"
  { cmake -S . -B build-tests-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
      -DMAPWALK_TESTS=OFF && build_later build-tests-release; } > "$log" 2>&1 || { cat "$log"; return 1; }
  if grep -q -i "warning" "$log"; then
    cat "$log"
    echo "run-tests.sh: the run command's build printed warnings"
    return 1
  fi
  # Its libraries installed, a program links them with GCC and with clang.
  tests/install_test.sh build-tests-release . "c++ clang++"
}
# The same tests on a sanitized build: a sanitizer's report (an access out of
# bounds, undefined behaviour, a leak at exit, a use of a frame that has
# returned) fails the test that caused it. (The program's own stack, whose
# frames a moment copies, turns the last check off for itself: program_stack.cpp.)
sanitized_build() {
  cmake -S . -B build-tests-asan -DMAPWALK_SANITIZE=address,undefined
  build build-tests-asan
}
sanitized_tests() {
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-tests-asan
}
# clang's sanitizers: its UBSan has checks that GCC's lacks (a float out of
# an integer's range converted to it, among others).
clang_sanitized_build() {
  cmake -S . -B build-tests-clang-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DMAPWALK_SANITIZE=address,undefined,float-cast-overflow
  build_later build-tests-clang-asan
}
clang_sanitized_tests() {
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-tests-clang-asan
}
fuzzers() {
  cmake -S fuzz -B build-fuzz-ci -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  build_later build-fuzz-ci
  fuzz/run-fuzzers.sh build-fuzz-ci "$seconds"
}
# The pages, built with emscripten (their data, the examples' screenshots and
# the test programs from the native build), in headless Chromium: key scripts
# against the native runs, byte for byte; the browser's own keys; the touch
# pad on an emulated phone; bad data files; one timeline of host events as the
# window turns it into keys and a GIF; picshow's and the template's pages.
# Then the page's build of the library installed beside the native one, and
# the template built against the two.
page() {
  wait_for native_build
  # The site's folder from / (a user's own place for it): every file of the
  # site is there, as the page's tests find.
  MAPWALK_NATIVE_BUILD=build-tests nice -n 10 tools/build-web.sh "$PWD/build-web/site-tests"
  # Debian's own Python, which python3-selenium is installed for.
  # Their classes side by side where there are CPUs to spare.
  MAPWALK_PAGE_JOBS=$(( cpus >= 8 ? 4 : 1 )) \
    /usr/bin/python3 tests/web/page_test.py build-web/site-tests build-tests/mapwalk build-web/wasm/examples/template/first
  tests/install_test.sh build-tests . c++ "" build-web/wasm
}

# Waits until stage $1 has ended; fails if it failed.
wait_for() {
  while [ ! -e "$logs/$1.status" ]; do
    [ -d "$logs" ] || return 1  # the script has ended
    sleep 1
  done
  [ "$(cat "$logs/$1.status")" = 0 ] || { echo "run-tests.sh: $1 failed first"; return 1; }
}

# Runs stage $1 (a function above) in the background, after the stages named
# in the rest of the arguments.
start() {
  local name=$1
  shift
  (
    set -euo pipefail
    status=0
    for need in "$@"; do wait_for "$need" > /dev/null || status=1; done
    begun=$(date +%s)
    if [ $status = 0 ]; then
      # In the background and waited for, so that errexit holds inside the stage.
      ( set -euo pipefail; "$name" ) > "$logs/$name.log" 2>&1 &
      wait $! || status=$?
    else
      echo "not run: a stage it needs failed" > "$logs/$name.log"
    fi
    echo "$(( $(date +%s) - begun ))" > "$logs/$name.seconds"
    echo "$status" > "$logs/$name.status"
  ) &
  order+=("$name")
}

order=()
if [ "$cpus" -ge 4 ]; then
  # The fuzzers' build first: they run longest once built.
  [ "$seconds" != 0 ] && start fuzzers
  start native_build
  start sanitized_build
  start clang_build
  start clang_sanitized_build
  start host_stack_build
  start release_build
  start page
  start native_tests native_build
  start sanitized_tests sanitized_build
  start clang_tests clang_build
  start clang_sanitized_tests clang_sanitized_build
  start host_stack_tests host_stack_build
else
  # One after another, in the order of a first look: the tests first.
  start native_build
  start native_tests native_build
  start release_build native_tests
  start sanitized_build release_build
  start sanitized_tests sanitized_build
  start clang_build sanitized_tests
  start clang_tests clang_build
  start clang_sanitized_build clang_tests
  start clang_sanitized_tests clang_sanitized_build
  start host_stack_build clang_sanitized_tests
  start host_stack_tests host_stack_build
  last=host_stack_tests
  if [ "$seconds" != 0 ]; then start fuzzers "$last"; last=fuzzers; fi
  start page "$last"
fi

failed=0
for name in "${order[@]}"; do
  while [ ! -e "$logs/$name.status" ]; do sleep 1; done
  status=$(cat "$logs/$name.status")
  took=$(cat "$logs/$name.seconds")
  case $name in
    *_tests) summary=$(grep -E "tests passed|tests failed" "$logs/$name.log" | tail -1 || true) ;;
    fuzzers) summary=$(grep -E "inputs in|FAILED|no fuzzer" "$logs/$name.log" | tr '\n' ';' | sed 's/;$//' || true) ;;
    *) summary="" ;;
  esac
  if [ "$status" = 0 ]; then
    echo "== $name: passed in ${took} s${summary:+ ($summary)}"
  else
    echo "== $name: FAILED after ${took} s; its log:"
    cat "$logs/$name.log"
    failed=1
  fi
done
wait
echo "== all stages in $(( $(date +%s) - started )) s"
exit $failed
