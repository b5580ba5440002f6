#!/usr/bin/env bash
# Sets up, builds (warnings as errors) and runs every test; checks that the
# run command's build prints no warning; then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# fuzzer for a short bounded time (MAPWALK_FUZZ_SECONDS each, default 45; 0
# leaves the fuzzers out).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh libgtest-dev
cmake -S . -B build-tests -DMAPWALK_WERROR=ON > /dev/null
cmake --build build-tests -j"$(nproc)"
ctest --test-dir build-tests --output-on-failure -j"$(nproc)"

# The run command's build (release, optimised across modules, where some
# warnings only show when the whole program is linked) prints no warning:
# it is a new user's first build.
echo "== the run command's build, without a warning"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ cmake -S . -B build-tests-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DMAPWALK_TESTS=OFF && cmake --build build-tests-release -j"$(nproc)"; } > "$log" 2>&1 || { cat "$log"; exit 1; }
if grep -q -i "warning" "$log"; then
  cat "$log"
  echo "run-tests.sh: the run command's build printed warnings" >&2
  exit 1
fi

# The same tests on a sanitized build: a sanitizer's report (an access out of
# bounds, undefined behaviour, a leak at exit) fails the test that caused it.
echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-tests-asan -DMAPWALK_SANITIZE=address,undefined > /dev/null
cmake --build build-tests-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-tests-asan --output-on-failure -j"$(nproc)"

seconds=${MAPWALK_FUZZ_SECONDS:-45}
if [ "$seconds" != 0 ]; then
  echo "== each fuzzer for $seconds s"
  tools/setup-debian.sh clang libclang-rt-14-dev
  cmake -S fuzz -B build-fuzz-ci -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
  cmake --build build-fuzz-ci -j"$(nproc)"
  fuzz/run-fuzzers.sh build-fuzz-ci "$seconds"
fi

# The pages, built with emscripten (their data and the examples' screenshots
# from the build above), in headless Chromium: a key script against the
# native run, byte for byte; the browser's own keys; the touch pad on an
# emulated phone; bad data files; picshow's and the template's pages.
echo "== the pages in Chromium"
tools/setup-debian.sh emscripten node-acorn chromium chromium-driver python3-selenium
MAPWALK_NATIVE_BUILD=build-tests tools/build-web.sh build-web/site-tests
# Debian's own Python, which python3-selenium is installed for.
/usr/bin/python3 tests/web/page_test.py build-web/site-tests build-tests/mapwalk build-web/wasm/examples/template/first

# The page's build of the library installed beside the native one, and the
# template built against the two.
echo "== the installed library, natively and for the page"
tests/install_test.sh build-tests . c++ "" build-web/wasm
