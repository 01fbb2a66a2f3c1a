# The two everyday commands: `make run` and `make test`. Both install what
# the build needs first (tools/setup.sh is idempotent and quick once done).
BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
SCRIPT     ?= scripts/main.lua
WERROR     ?= OFF
CMAKE_GEN  := -G Ninja
CMAKE_OPTS := $(CMAKE_GEN) -DLUAHOST_WERROR=$(WERROR)
FORMATTED  := $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h bench/*.cpp)

.PHONY: all setup build build-asan run test test-plain test-asan format format-check bench install screenshot clean

all: build

setup:
	@tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_OPTS) -DCMAKE_BUILD_TYPE=Debug -DLUAHOST_SANITIZE=ON -DLUAHOST_BENCHMARKS=OFF

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD)

build-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)

run: build
	$(BUILD)/luahost $(SCRIPT)

test: format-check test-plain test-asan

# The C++ sources follow .clang-format; `make format` rewrites them to it.
format:
	clang-format -i $(FORMATTED)

format-check: setup
	clang-format --dry-run --Werror $(FORMATTED)

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j2

test-asan: build-asan
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2

# Micro-benchmarks and whole-program CPU time per frame, as one table.
bench: build
	tools/bench.py $(BUILD)

# The demo under a private Xvfb, as shown at the top of the README.
screenshot: build
	tools/screenshot.sh $(BUILD)/luahost docs/demo.png

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
