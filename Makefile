# Thin wrapper over CMake: `make demo` builds the tool and runs it on the bundled
# sample picture; `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test clean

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

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
