# Thin wrapper over CMake. `make play` and `make test` do all the set-up.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Extra options for `make play`, e.g. PLAY_ARGS="--host desktop" (simulated ads).
PLAY_ARGS ?=

.PHONY: all deps configure build play test test-sanitize bench contact-sheet fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@scripts/configure $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

play: build
	@$(BUILD_DIR)/app/trihop --resources $(BUILD_DIR)/resources $(PLAY_ARGS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600
	@scripts/run-fuzzers $(BUILD_DIR)-fuzz

# The suite once more under AddressSanitizer + UndefinedBehaviorSanitizer
# and 200 attract-mode runs under them, then the threaded tests (label
# "threaded", or "Threaded" in the name) under ThreadSanitizer.
test-sanitize: deps
	@scripts/configure $(BUILD_DIR)-asan -DTRIHOP_SANITIZE=ON -DTRIHOP_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	@cmake --build $(BUILD_DIR)-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_DIR)-asan --output-on-failure -j $(JOBS) --timeout 900
	@JOBS=$(JOBS) scripts/soak-autoplay $(BUILD_DIR)-asan 200
	@scripts/configure $(BUILD_DIR)-tsan -DTRIHOP_TSAN=ON -DTRIHOP_BENCH=OFF -DTRIHOP_ASSETS=OFF -DTRIHOP_JNI=OFF
	@cmake --build $(BUILD_DIR)-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 \
	  ctest --test-dir $(BUILD_DIR)-tsan --output-on-failure -j $(JOBS) -L threaded --timeout 900
	@TSAN_OPTIONS=halt_on_error=1 \
	  ctest --test-dir $(BUILD_DIR)-tsan --output-on-failure -j $(JOBS) -R 'Threaded' -LE threaded --timeout 900

bench: build
	@JOBS=$(JOBS) scripts/run-benchmarks $(BUILD_DIR)

contact-sheet: build
	@cmake --build $(BUILD_DIR) --target contact-sheet

fuzz: deps
	@scripts/run-fuzzers $(BUILD_DIR)-fuzz

clean:
	@rm -rf $(BUILD_DIR) $(BUILD_DIR)-asan $(BUILD_DIR)-tsan $(BUILD_DIR)-fuzz
