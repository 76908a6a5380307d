# Thin wrapper over CMake.
#   make               build the tool, the sample maker and (where libpng is) the companions
#   make demo          build the tool, the sample maker and (where libpng is) the companions,
#                      and run the tool on the sample in build/demo
#   make test          build and run every test, plain and under ASan/UBSan (needs GoogleTest),
#                      and the library's again in a Release build with the other compiler
#   make fuzz          run each fuzz target for FUZZ_SECONDS (clang, libFuzzer)
#   make format-check  check the sources against .clang-format
#   make bench         time the tool against the yardstick (BENCH_ROUNDS rounds)
#   make package       the Debian packages, built with Debian's build flags (all
#                      hardening) in build-package: plorvane, libplorvaneN (N the
#                      library's ABI) and libplorvane-dev, build-package/NAME_VERSION_amd64.deb
#   make windows       cross-build plorvane.exe, make_sample.exe and the companions (MinGW-w64;
#                      libpng from Debian's source package, zlib from libz-mingw-w64-dev)
#   make windows-test  the Windows build's tests and checks under Wine, Ctrl-C in a console
#   make windows-package  a zip of the Windows build
BUILD ?= build
PKG_BUILD ?= build-package
WIN_BUILD ?= build-windows
SAN_BUILD ?= build-sanitize
SAN_CXX ?= clang++
# The library's tests once more: optimised, with the compiler the main build
# does not use (a test that passes only at one level or with one compiler is
# a defect).
RELEASE_BUILD ?= build-release
RELEASE_CXX ?= clang++
# Empty: the scripts' own defaults (30 seconds a fuzz target, 21 bench rounds).
FUZZ_SECONDS ?=
BENCH_ROUNDS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The build type is CMakeLists.txt's own default.
CONFIGURE = cmake -S . -B $(BUILD)

# libpng for MinGW, built from Debian's source package where it can be
# (cmake/mingw-libpng.sh says what is missing where it cannot); without it the
# Windows build has the tool alone.
WIN_LIBPNG ?= $(abspath build-windows-libpng)
MINGW_ROOT = /usr/x86_64-w64-mingw32
WIN_CONFIGURE = cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    $$(if [ -f $(WIN_LIBPNG)/lib/libpng16.a ]; then \
        echo -DPNG_LIBRARY=$(WIN_LIBPNG)/lib/libpng16.a -DPNG_PNG_INCLUDE_DIR=$(WIN_LIBPNG)/include \
             -DZLIB_LIBRARY=$(MINGW_ROOT)/lib/libz.a -DZLIB_INCLUDE_DIR=$(MINGW_ROOT)/include; \
    else echo -DPNG_LIBRARY=PNG_LIBRARY-NOTFOUND; fi)

.PHONY: all build demo test test-plain test-sanitize test-release fuzz format-check bench package \
    windows windows-libpng windows-test windows-package clean

all: build

build:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

demo:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target demo_programs
	rm -rf $(BUILD)/demo
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_sample $(BUILD)/demo/sample.DJP
	cd $(BUILD)/demo && ../plorvane sample
	ls -l $(BUILD)/demo

test: test-plain test-sanitize test-release

test-plain:
	$(CONFIGURE) -DPLORVANE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DPLORVANE_SANITIZE=ON -DPLORVANE_TESTS=ON \
	    -DCMAKE_CXX_COMPILER=$(SAN_CXX)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

test-release:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DPLORVANE_TESTS=ON \
	    -DCMAKE_CXX_COMPILER=$(RELEASE_CXX)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target library_tests real_routines_tests \
	    stated_contracts_tests every_function
	$(RELEASE_BUILD)/tests/library_tests --gtest_brief=1
	$(RELEASE_BUILD)/tests/real_routines_tests --gtest_brief=1
	$(RELEASE_BUILD)/tests/stated_contracts_tests --gtest_brief=1
	$(RELEASE_BUILD)/tests/every_function >/dev/null

fuzz:
	fuzz/run $(FUZZ_SECONDS)

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h' '*.c')

bench:
	$(CONFIGURE) -DPLORVANE_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bench/run "$(BENCH_ROUNDS)" $(BUILD)

# Debian's build flags with every hardening feature, as a package of the
# distribution would be built: PIE, stack protector, fortified functions,
# RELRO and immediate binding. Build type None: the flags are these alone.
DEB_FLAG = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$($(DEB_FLAG) CPPFLAGS) $$($(DEB_FLAG) CXXFLAGS) -DNDEBUG" \
	    -DCMAKE_C_FLAGS="$$($(DEB_FLAG) CPPFLAGS) $$($(DEB_FLAG) CFLAGS) -DNDEBUG" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAG) LDFLAGS)" \
	    -DCMAKE_SHARED_LINKER_FLAGS="$$($(DEB_FLAG) LDFLAGS)"
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack -G DEB

windows-libpng:
	sh cmake/mingw-libpng.sh $(WIN_LIBPNG) || \
	    echo "make: no libpng for MinGW; the Windows build has the tool alone" >&2

windows: windows-libpng
	$(WIN_CONFIGURE)
	cmake --build $(WIN_BUILD) -j $(JOBS)

windows-test: build windows-libpng
	$(WIN_CONFIGURE) -DPLORVANE_TESTS=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)
	sh tests/windows_check.sh $(WIN_BUILD) $(BUILD)

windows-package: windows
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(RELEASE_BUILD) $(WIN_BUILD) $(PKG_BUILD) $(WIN_LIBPNG) "$$(fuzz/run --build-dir)"
