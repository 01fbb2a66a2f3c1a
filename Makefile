# The two everyday commands: `make run` and `make test`. Both install what
# they need first (tools/setup.sh, idempotent and quick once done): `make run`
# and `make install` what building and running luahost needs (`setup-run`),
# the other targets what the tests and tools need besides (`setup`).
# `make check` is the quick loop while working: the plain build and the unit
# tests only.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
# Where `make package` builds the program it packages.
PACKAGE_BUILD ?= build-package
# The app folder `make pack` packs: the example game as its main.lua, with
# the font it loads beside it; and the packed file it writes.
PACK_APP    ?= $(BUILD)/game
PACK_OUT    ?= luahost-game
# Where `make install` puts luahost, its demo, examples and script API files.
PREFIX      ?= /usr/local
# Where the setup puts the dependencies it builds (SDL3, SDL3_ttf) or unpacks
# (sol2's headers) when the distribution has none, and where CMake finds them.
DEPS_PREFIX ?= /usr/local
# A directory holding sol/sol.hpp, to use instead of the setup's sol2.
SOL2_INCLUDE_DIR ?=
SCRIPT      ?= scripts/main.lua
WERROR      ?= OFF
# 1: `make format-check` fails, instead of skipping, without the pinned
# clang-format, and the set-up tries its download again even when one failed
# lately (tools/format.sh).
FORMAT_REQUIRED ?= 0
# Where `make fuzz` builds the fuzzer (with clang), and for how long it runs.
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 300
# Where `make test-debian12` and `make test-debian13` build their fresh roots.
FRESH_ROOTS ?= /var/tmp/luahost-fresh
# Parts that `make test` leaves out, for a run whose other parts another run
# covers (CI's fresh Debian 13 root, see .ci/run): any of `asan` (the
# sanitizer build and its run) and `fuzz` (the fuzzer's clang build and its
# short run). Empty, as everyone runs it: everything.
TEST_SKIP   ?=
CMAKE_GEN   := -G Ninja
CMAKE_OPTS  := $(CMAKE_GEN) -DLUAHOST_WERROR=$(WERROR) -DLUAHOST_DEPS_PREFIX=$(DEPS_PREFIX) \
               $(if $(SOL2_INCLUDE_DIR),-DSOL2_INCLUDE_DIR=$(SOL2_INCLUDE_DIR))
# Where sol2's headers are: given, put there by the set-up, or the
# distribution's (sol2 is the same for every target).
SOL2_HEADERS = $(patsubst %/sol/sol.hpp,%,$(firstword $(wildcard $(SOL2_INCLUDE_DIR)/sol/sol.hpp \
               $(DEPS_PREFIX)/include/sol/sol.hpp /usr/include/sol/sol.hpp)))
FORMATTED   := $(shell find src tests bench -name '*.cpp' -o -name '*.h' | sort)
LINTED      := scripts examples api

export DEPS_PREFIX SOL2_INCLUDE_DIR FORMAT_REQUIRED FRESH_ROOTS

unknown_skips := $(filter-out asan fuzz,$(TEST_SKIP))
ifneq ($(unknown_skips),)
$(error TEST_SKIP takes asan and fuzz, not: $(unknown_skips))
endif

.PHONY: all setup setup-run configure configure-run build build-asan run check test test-plain test-asan lint format format-check bench setup-windows windows test-windows \
        install package pack screenshot clean test-debian12 test-debian13 fuzz

all: build

setup:
	@tools/setup.sh test

setup-run:
	@tools/setup.sh run

PLAIN_CONFIGURE := cmake -S . -B $(BUILD) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# BUILD for `make run`: configured without the tests and benchmarks, so that
# neither GoogleTest nor Google Benchmark is needed. One configured already,
# with them or without, is used as it is.
configure-run: setup-run
	@test -f $(BUILD)/build.ninja || $(PLAIN_CONFIGURE) -DLUAHOST_TESTS=OFF -DLUAHOST_BENCHMARKS=OFF

# BUILD with the tests and benchmarks: one that `make run` configured without
# them is configured again with them.
configure: setup
	@test -f $(BUILD)/build.ninja && grep -qx 'LUAHOST_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt && \
		grep -qx 'LUAHOST_BENCHMARKS:BOOL=ON' $(BUILD)/CMakeCache.txt || \
		$(PLAIN_CONFIGURE) -DLUAHOST_TESTS=ON -DLUAHOST_BENCHMARKS=ON

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=Debug -DLUAHOST_SANITIZE=ON -DLUAHOST_BENCHMARKS=OFF

# Everything: the program, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD)

build-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)

# Only the program is built before it runs.
run: configure-run
	cmake --build $(BUILD) --target luahost
	$(BUILD)/luahost $(SCRIPT)

# The quick loop after a change: one build and the unit tests (ctest's
# label `unit`), without the runs of the binary, X servers and renderers.
check: build
	ctest --test-dir $(BUILD) --output-on-failure -j2 -L unit

# The whole gate: formatting, lint, and every test in the plain and the
# sanitizer build.
test: format-check lint test-plain $(if $(filter asan,$(TEST_SKIP)),,test-asan)
ifneq ($(TEST_SKIP),)
	@echo "test: left out as asked (TEST_SKIP): $(TEST_SKIP)"
endif

# The C++ sources follow .clang-format; `make format` rewrites them to it.
# Both use the pinned clang-format that the setup installs (tools/format.sh);
# `make format` needs it, so its set-up tries a download that failed lately.
format: FORMAT_REQUIRED = 1
format: setup
	tools/format.sh fix $(FORMATTED)

format-check: setup
	tools/format.sh check $(FORMATTED)

# Lua scripts against .luacheckrc, which knows the host's globals and
# callbacks; the folders of src/ against their layering (tools/check-layers.sh).
lint: setup
	luacheck $(LINTED)
	tools/check-layers.sh

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j2 $(if $(filter fuzz,$(TEST_SKIP)),-E '^long_line_fuzz$$')

test-asan: build-asan
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2

# The long-line layout's fuzzer (tests/fuzz) for FUZZ_SECONDS, built with
# clang's libFuzzer in FUZZ_BUILD. `make test` runs it briefly, as the ctest
# long_line_fuzz of the plain build.
fuzz: setup
	WERROR=$(WERROR) tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The README's prerequisites and `make test` and `make run` as root on a fresh
# minimal Debian made with debootstrap, from this checkout's last commit;
# TEST_SKIP applies to the `make test` there.
test-debian12:
	WERROR=$(WERROR) TEST_SKIP="$(TEST_SKIP)" tools/fresh-debian.sh bookworm

test-debian13:
	WERROR=$(WERROR) TEST_SKIP="$(TEST_SKIP)" tools/fresh-debian.sh trixie

# Micro-benchmarks and whole-program CPU time per frame, as one table; then
# the instructions a frame of script drawing calls costs against the same
# scene in C++ (fails above 3 % more).
bench: build
	tools/bench.py $(BUILD)
	tools/scene_cost.py $(BUILD)

# A Debian package of luahost for the distribution this runs on, written to
# the working directory and checked with lintian (tools/package-deb.sh).
package: setup
	tools/package-deb.sh $(PACKAGE_BUILD) .

# luahost for 64-bit Windows, cross-built with mingw-w64 against the
# libraries `tools/setup.sh windows` builds once per machine, and zipped
# with SDL3's and SDL3_ttf's DLLs, the README and the examples
# (tools/windows-zip.sh).
WINDOWS_BUILD  ?= build-windows
WINDOWS_PREFIX ?= $(or $(DEPS_DIR),/var/tmp/luahost-deps)/windows
export WINDOWS_PREFIX
# The set-up is a prerequisite, not the recipe's first line: make expands a
# whole recipe before running it, so sol2's headers, which a fresh machine
# gets from the set-up, would not be found yet.
setup-windows:
	@tools/setup.sh windows

windows: setup-windows
	@LUAHOST_WINDOWS_PREFIX=$(WINDOWS_PREFIX) cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_GEN) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DLUAHOST_TESTS=OFF -DLUAHOST_BENCHMARKS=OFF -DLUAHOST_WERROR=$(WERROR) \
		-DLUAHOST_DEPS_PREFIX=$(WINDOWS_PREFIX) -DSOL2_INCLUDE_DIR=$(SOL2_HEADERS) >/dev/null
	@cmake --build $(WINDOWS_BUILD)
	@tools/windows-zip.sh $(WINDOWS_BUILD) $(WINDOWS_PREFIX) .

# The Windows build under Wine on a private Xvfb (tests/windows/run.py): the
# unit tests, luahost.exe on Lua fixtures and the X11 end-to-end scenarios,
# a check that script errors leave nothing behind in the C++ heap, and a
# game that the Linux build packs for Windows. About 8 minutes; not part of
# `make test`.
test-windows: windows build
	@cmake --build $(WINDOWS_BUILD) --target boundary_check luahost_tests
	tests/windows/run.py $(WINDOWS_BUILD) $(WINDOWS_PREFIX) $(BUILD)/luahost

# The example game as one executable file that runs where luahost is not
# installed (`luahost --pack`), written to the working directory.
pack: configure-run
	cmake --build $(BUILD) --target luahost
	rm -rf $(PACK_APP) && mkdir -p $(PACK_APP)
	cp examples/game.lua $(PACK_APP)/main.lua
	cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf $(PACK_APP)/
	$(BUILD)/luahost --pack $(PACK_APP) -o $(PACK_OUT)

# The demo and each example under a private Xvfb, as shown in the README.
screenshot: setup configure-run
	cmake --build $(BUILD) --target luahost
	tools/screenshot.sh $(BUILD)/luahost docs/demo.png scripts/main.lua
	for example in examples/*.lua; do \
		tools/screenshot.sh $(BUILD)/luahost docs/$$(basename $$example .lua).png $$example || exit 1; \
	done

# Installs into PREFIX, whatever prefix build/ was configured with.
install: configure-run
	cmake --build $(BUILD) --target luahost
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
