# Thin wrapper over CMake.
#   make demo          build the tool and run it on the bundled sample picture
#   make test          build and run every test, plain and under ASan/UBSan
#   make fuzz          run each fuzz target for FUZZ_SECONDS (clang, libFuzzer)
#   make format-check  check the sources against .clang-format
#   make bench         time the tool against the baseline (BENCH_ROUNDS rounds)
BUILD ?= build
SAN_BUILD ?= build-sanitize
SAN_CXX ?= clang++
FUZZ_SECONDS ?= 30
BENCH_ROUNDS ?= 21
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test test-plain test-sanitize fuzz format-check bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_sample $(BUILD)/demo/sample.DJP
	cd $(BUILD)/demo && ../plorvane sample
	ls -l $(BUILD)/demo

test: test-plain test-sanitize

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLORVANE_SANITIZE=ON \
	    -DCMAKE_CXX_COMPILER=$(SAN_CXX)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

fuzz:
	fuzz/run $(FUZZ_SECONDS)

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

bench: build
	bench/run $(BENCH_ROUNDS) $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz
