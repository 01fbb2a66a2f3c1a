#!/usr/bin/env bash
# Builds the long-line layout's fuzzer with clang and runs it for a while on
# the seed corpus (tests/fuzz/corpus).
#
#   tools/fuzz.sh BUILD_DIR SECONDS
#
# BUILD_DIR is a build tree of its own, configured here the first time with
# clang++ (the one on the PATH, else the newest clang++-N; CLANGXX names
# another): Debian 12's clang 14 and Debian 13's clang 19 both do, with
# their libFuzzer runtime (libclang-rt-dev). DEPS_PREFIX, SOL2_INCLUDE_DIR
# and WERROR reach CMake as they do from `make`. Inputs the fuzzer finds new
# go to BUILD_DIR/corpus; one the layout answers wrongly for is kept as
# BUILD_DIR/crash-* and the run fails, after the report on standard error.
# Without clang++ or its libFuzzer runtime the run is skipped with exit
# status 77 (ctest's skip).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$1
RUN_SECONDS=$2

skip() {
  echo "fuzz: skipped: $*" >&2
  exit 77
}

find_clangxx() {
  if [ -n "${CLANGXX:-}" ]; then
    echo "$CLANGXX"
  elif command -v clang++ >/dev/null; then
    echo clang++
  else
    compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -n | tail -n 1
  fi
}

CXX_FOR_FUZZ=$(find_clangxx)
[ -n "$CXX_FOR_FUZZ" ] && command -v "$CXX_FOR_FUZZ" >/dev/null ||
  skip "no clang++ (tools/setup.sh test installs clang)"
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! "$CXX_FOR_FUZZ" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  reason=$(head -n 1 "$probe/log")
  rm -rf "$probe"
  skip "$CXX_FOR_FUZZ cannot link libFuzzer (tools/setup.sh test installs libclang-rt-dev): $reason"
fi
rm -rf "$probe"

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=${CXX_FOR_FUZZ/clang++/clang} CXX=$CXX_FOR_FUZZ cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUAHOST_FUZZ=ON -DLUAHOST_TESTS=OFF -DLUAHOST_BENCHMARKS=OFF \
    -DLUAHOST_WERROR="${WERROR:-OFF}" -DLUAHOST_DEPS_PREFIX="${DEPS_PREFIX:-/usr/local}" \
    ${SOL2_INCLUDE_DIR:+-DSOL2_INCLUDE_DIR="$SOL2_INCLUDE_DIR"}
fi
cmake --build "$BUILD" --target long_line_fuzz
mkdir -p "$BUILD/corpus"
# libFuzzer's own exit status for a failure is 77, ctest's skip: ask for 1.
exec "$BUILD/tests/fuzz/long_line_fuzz" -max_total_time="$RUN_SECONDS" -max_len=8192 -timeout=120 \
  -error_exitcode=1 -print_final_stats=1 -artifact_prefix="$BUILD/" "$BUILD/corpus" tests/fuzz/corpus
