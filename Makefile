# Thin wrapper over CMake. `make play` and `make test` do all the set-up.
#
# `make play` installs only what building and running the game needs
# (scripts/install-deps play) and builds only the program and its
# resources; `make test` adds the test tools (install-deps play test) and
# builds and runs everything. Both use the build folder $(BUILD_DIR).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make test` (`make fuzz`: FUZZ_SECONDS, 20 by default).
TEST_FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?=
export JOBS
# Extra options for `make play`, e.g. PLAY_ARGS="--host desktop" (simulated ads).
PLAY_ARGS ?=

# A first configure by `make play` leaves out what needs the test tools;
# `make test` turns it on.
PLAY_FLAGS := -DTRIHOP_TESTS=OFF -DTRIHOP_BENCH=OFF -DTRIHOP_JNI=OFF
TEST_FLAGS := -DTRIHOP_TESTS=ON -DTRIHOP_BENCH=ON -DTRIHOP_JNI=ON

.PHONY: all deps deps-play configure build play test test-sanitize bench contact-sheet fuzz format \
	format-check clean

all: build

deps:
	@scripts/install-deps play test

deps-play:
	@scripts/install-deps play

configure: deps
	@scripts/configure $(BUILD_DIR) $(TEST_FLAGS) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

play: deps-play
	@if [ -f $(BUILD_DIR)/CMakeCache.txt ]; then scripts/configure $(BUILD_DIR) $(CMAKE_FLAGS); \
	  else scripts/configure $(BUILD_DIR) $(PLAY_FLAGS) $(CMAKE_FLAGS); fi
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target trihop trihop-resources
	@$(BUILD_DIR)/app/trihop --resources $(BUILD_DIR)/resources $(PLAY_ARGS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600
	@FUZZ_SECONDS=$(TEST_FUZZ_SECONDS) scripts/run-fuzzers $(BUILD_DIR)-fuzz
	@scripts/format --check

# The suite once more under AddressSanitizer + UndefinedBehaviorSanitizer
# and 200 attract-mode runs under them, then the threaded tests (label
# "threaded", or "Threaded" in the name) under ThreadSanitizer.
test-sanitize: deps
	@scripts/configure $(BUILD_DIR)-asan -DTRIHOP_SANITIZE=ON -DTRIHOP_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	@cmake --build $(BUILD_DIR)-asan -j $(JOBS)
	@# llvmpipe draws on the calling thread here: its worker threads ending
	@# while LeakSanitizer scans at exit can crash the scan on a busy machine.
	@# intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block
	@# of a library opened at run time (the GL driver, SDL) that happens to
	@# start 16 bytes into a page for one of glibc 2.19's, reads a size from
	@# before it, and LeakSanitizer's scan at exit dies on it at random
	@# ("Tracer caught signal 11").
	@LP_NUM_THREADS=0 ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_DIR)-asan --output-on-failure -j $(JOBS) --timeout 900
	@JOBS=$(JOBS) scripts/soak-autoplay $(BUILD_DIR)-asan 200
	@scripts/configure $(BUILD_DIR)-tsan -DTRIHOP_TSAN=ON -DTRIHOP_BENCH=OFF -DTRIHOP_ASSETS=OFF -DTRIHOP_JNI=OFF
	@cmake --build $(BUILD_DIR)-tsan -j $(JOBS) --target threaded-tests
	@TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(BUILD_DIR)-tsan --output-on-failure -j $(JOBS) -L threaded --timeout 900
	@TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(BUILD_DIR)-tsan --output-on-failure -j $(JOBS) -R 'Threaded' -LE threaded --timeout 900

bench: build
	@JOBS=$(JOBS) scripts/run-benchmarks $(BUILD_DIR)

contact-sheet: deps-play
	@scripts/configure $(BUILD_DIR) $(CMAKE_FLAGS)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target contact-sheet

fuzz: deps
	@scripts/run-fuzzers $(BUILD_DIR)-fuzz

# clang-format over the tree; format-check fails on any drift (make test runs it).
format:
	@scripts/format

format-check:
	@scripts/format --check

clean:
	@rm -rf $(BUILD_DIR) $(BUILD_DIR)-asan $(BUILD_DIR)-tsan $(BUILD_DIR)-fuzz
