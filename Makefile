# make run       - install what the program needs, build it, start it
# make test      - install what the tests need (real Wine and MinGW among them), build
#                  everything, run every test (CTest): the Linux suite, then the
#                  Windows one under Wine
# make build     - install what the tests need and build everything; the program is build/vintorel
# make test-asan - the whole suite under AddressSanitizer + UBSan (build-asan)
# make test-tsan - the threaded tests under ThreadSanitizer (build-tsan)
# make fuzz      - every fuzz target for FUZZ_SECONDS each (build-fuzz, clang)
# make package   - a Debian package in build/package/, checked by lintian (pedantic)
# make windows   - the Windows build (MinGW-w64, 32-bit) in build-windows/: the
#                  layers without Qt and their tests as .exe files, which
#                  make test runs under real Wine (ctest -L windows there)
# make package-windows - Vintorel.exe's downloads in build-windows/package/: the
#                  portable zip and the per-user installer (NSIS); make windows
#                  makes them too, and make test installs them under Wine
# make bench     - the benchmarks, under Xvfb
# make bench-windows - the Windows benchmarks under Wine: Vintorel.exe's start
#                  to a shown window, a tick of 20,000 files, and how often
#                  Vintorel.exe wakes while a game runs
#
# Each goal installs the Debian packages it needs that are missing: with
# apt-get when run as root, otherwise it prints the one command to run.

SHELL       := /bin/bash
.SHELLFLAGS := -o pipefail -c
MAKEFLAGS   += --no-print-directory

# The program alone.
RUN_PACKAGES     := cmake g++ make qt6-base-dev libgl-dev fonts-dejavu-core
# The tests and benchmarks (the sanitizer builds too): the program's, and
# what the tests run or link; fonts-wine so the window is tested in its
# designed font (the stand-in font's fitting is tested either way); real
# Wine, and MinGW for the Windows programs the tests run through it.
# Wine's package brings only one of its 64-bit and 32-bit parts: both are
# named (wine32 is an i386 package, see setup-i386).
# The Windows build: the posix-thread MinGW C++ compiler, GoogleTest's
# sources to build with it; NSIS and zip for its downloads, unzip for their
# test.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-i686-posix googletest nsis zip unzip
TEST_PACKAGES    := $(RUN_PACKAGES) $(WINDOWS_PACKAGES) libgtest-dev libbenchmark-dev \
                    xvfb xauth xdotool x11-utils libxcb1-dev \
                    desktop-file-utils appstream appstream-util dpkg-dev file lintian fonts-wine \
                    wine wine64 wine32:i386 gcc-mingw-w64-x86-64 gcc-mingw-w64-i686 \
                    g++-mingw-w64-x86-64-posix bindfs fuse3 python3-fusepy
# The Windows benchmarks: the Windows build's, Wine (both parts, as for the
# tests), the 64-bit MinGW for a machine that runs no 32-bit code, Xvfb and
# the window's font.
BENCH_WINDOWS_PACKAGES := $(WINDOWS_PACKAGES) wine wine64 wine32:i386 g++-mingw-w64-x86-64-posix \
                    xvfb xauth fonts-wine
FUZZ_PACKAGES    := $(RUN_PACKAGES) clang libclang-rt-14-dev
PACKAGE_PACKAGES := $(RUN_PACKAGES) dpkg-dev file lintian
FORMAT_PACKAGES  := clang-format

BUILD   := build
WINDOWS_BUILD := build-windows
WINDOWS_TOOLCHAIN := cmake/mingw-w64-i686.cmake

# Some machines' kernels run no 32-bit code ("Exec format error"), and
# there Debian's wine, which starts its 32-bit loader whenever wine32 is
# installed, starts nothing at all. On such a machine the tests find
# Wine's 64-bit loader first on PATH (tests/wine/64-bit-only/), and the
# Windows suite runs from a 64-bit build of the same sources in
# $(WINDOWS64_BUILD)/; $(WINDOWS_BUILD)/ still builds the 32-bit program.
WINDOWS64_BUILD := build-windows64
RUNS_WINE32 := /usr/lib/wine/wine --version >/dev/null 2>&1
TEST_ENV := env $$($(RUNS_WINE32) || echo PATH=$(CURDIR)/tests/wine/64-bit-only:$$PATH)
JOBS    ?= $(shell nproc)
APT_LOG := $(BUILD)/apt.log

.PHONY: all setup setup-run setup-test setup-windows setup-i386 setup-bench-windows setup-fuzz setup-package \
        setup-format configure configure-run build run test test-asan test-tsan fuzz package \
        bench bench-windows windows package-windows clean format format-check

all: build

# $(call install,PACKAGES): installs those of PACKAGES that are missing.
define install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    mkdir -p $(BUILD); \
	    echo "Installing" $$missing "(log: $(APT_LOG))"; \
	    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	        apt-get install -y -qq --no-install-recommends $$missing; } > $(APT_LOG) 2>&1 \
	      || { tail -n 20 $(APT_LOG); echo "apt-get failed; its whole output is in $(APT_LOG)"; exit 1; }; \
	  else \
	    echo "Missing packages. Run:"; \
	    echo "  sudo apt-get install -y --no-install-recommends" $$missing; exit 1; \
	  fi; \
	fi
endef

# Wine's 32-bit part (wine32:i386) needs dpkg to take i386 packages; the
# next install's apt-get update then reads their lists.
setup-i386:
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Adding the i386 architecture (for Wine's 32-bit part)"; dpkg --add-architecture i386; \
	  else \
	    echo "Wine's 32-bit part is an i386 package. Run:"; \
	    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update"; exit 1; \
	  fi; \
	fi

setup-run:
	$(call install,$(RUN_PACKAGES))
setup-test: setup-i386
	$(call install,$(TEST_PACKAGES))
setup-windows:
	$(call install,$(WINDOWS_PACKAGES))
setup-bench-windows: setup-i386
	$(call install,$(BENCH_WINDOWS_PACKAGES))
setup-fuzz:
	$(call install,$(FUZZ_PACKAGES))
setup-package:
	$(call install,$(PACKAGE_PACKAGES))
setup-format:
	$(call install,$(FORMAT_PACKAGES))
setup: setup-test

# $(call quietly,WHAT,LOG,COMMAND): runs COMMAND with its output in LOG,
# shows only its "Linking" lines, and on failure the errors in LOG.
define quietly
	@echo "$(1) (log: $(2))"
	@mkdir -p $(dir $(2))
	@$(3) 2>&1 | tee $(2) | sed -un 's/^\[[^]]*\] Linking CXX [a-z ]* \(.*\/\)\{0,1\}\([^/]*\)$$/  linking \2/p' \
	  || { grep -E -A4 'error|Error|CMake Error' $(2) | head -n 60; \
	       echo "Failed: the whole output is in $(2)"; exit 1; }
endef

# make run configures the build without the tests, so it needs none of
# their packages; make test turns them on in the same build folder.
configure-run: setup-run
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  $(MAKE) quiet-configure WHAT="the program only" ARGS="-DVINTOREL_TESTS=OFF -DVINTOREL_BENCH=OFF"; \
	fi

configure: setup-test
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || \
	    grep -Eq '^VINTOREL_(TESTS|BENCH):BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  $(MAKE) quiet-configure WHAT="with the tests" ARGS="-DVINTOREL_TESTS=ON -DVINTOREL_BENCH=ON"; \
	fi

.PHONY: quiet-configure
quiet-configure:
	$(call quietly,Configuring $(BUILD)/ ($(WHAT)),$(BUILD)/configure.log,cmake --preset default $(ARGS))

# Configured again so that the build finds test tools installed since.
build: configure
	@cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: configure-run
	$(call quietly,Building $(BUILD)/vintorel,$(BUILD)/build.log,cmake --build $(BUILD) -j $(JOBS) --target vintorel)
	@echo "Starting $(BUILD)/vintorel; \"Setting.dat\" is read from and saved to $(CURDIR)"
	@./$(BUILD)/vintorel

# Shell code for a goal that runs Windows programs under Wine, after
# `windows` has built $(WINDOWS_BUILD): sets wine_build to the build whose
# programs this machine's Wine runs, $(WINDOWS_BUILD), or where the kernel
# runs no 32-bit code the 64-bit build in $(WINDOWS64_BUILD), which it
# builds; fails when that build fails. $(1) names what is run.
define wine_build
	if $(RUNS_WINE32); then \
	  wine_build=$(WINDOWS_BUILD); \
	  echo "== $(1), under Wine ($(WINDOWS_BUILD))"; \
	else \
	  wine_build=$(WINDOWS64_BUILD); \
	  echo "== $(1), from a 64-bit build under 64-bit Wine ($(WINDOWS64_BUILD)):" \
	    "this machine runs no 32-bit code"; \
	  $(MAKE) windows WINDOWS_BUILD=$(WINDOWS64_BUILD) \
	    WINDOWS_TOOLCHAIN=cmake/mingw-w64-x86_64.cmake; \
	fi
endef

# Both suites run, whatever the first one's result; either failing fails.
test: build windows
	@status=0; \
	  (cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)) || status=1; \
	  $(call wine_build,The Windows suite) || status=1; \
	  (cd $$wine_build && $(TEST_ENV) ctest --output-on-failure -j $(JOBS) -L windows) \
	    || status=1; \
	  exit $$status

# The Windows build: no Qt, only the layers that build without it
# (VINTOREL_WINDOWS_LAYERS) and their tests, as 32-bit .exe files.
windows: setup-windows
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || \
	  $(MAKE) quiet-windows-configure
	@cmake $(WINDOWS_BUILD) > /dev/null
	$(call quietly,Building $(WINDOWS_BUILD)/,$(WINDOWS_BUILD)/build.log,cmake --build $(WINDOWS_BUILD) -j $(JOBS))

# The downloads alone: Vintorel.exe, then the zip and the installer.
package-windows: setup-windows
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || \
	  $(MAKE) quiet-windows-configure
	@cmake $(WINDOWS_BUILD) > /dev/null
	$(call quietly,Building $(WINDOWS_BUILD)/package/,$(WINDOWS_BUILD)/build.log,cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target package_windows)
	@cat $(WINDOWS_BUILD)/package.log

.PHONY: quiet-windows-configure
quiet-windows-configure:
	$(call quietly,Configuring $(WINDOWS_BUILD)/ ($(WINDOWS_TOOLCHAIN)),$(WINDOWS_BUILD)/configure.log,cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN))

# Qt itself is not instrumented; the suppression files name the few reports
# that come from inside it.
SAN_DIR := $(CURDIR)/tests/sanitizers
SAN_ENV := ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
           TSAN_OPTIONS=suppressions=$(SAN_DIR)/tsan.supp:halt_on_error=1:second_deadlock_stack=1

test-asan: setup-test
	@[ -f build-asan/CMakeCache.txt ] || cmake --preset asan
	@cmake build-asan > /dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) $(TEST_ENV) ctest --output-on-failure -j $(JOBS)

# The tests whose code runs on more than one thread: the launch worker and
# the shared flag, the timer, the per-thread random state, the drain of a
# child's output.
TSAN_TESTS := ^(launch_|timer_|random_|process_)
test-tsan: setup-test
	@[ -f build-tsan/CMakeCache.txt ] || cmake --preset tsan
	@targets=$$(cd tests && ls core/*_test.cpp qt/*_test.cpp linux/*_test.cpp e2e/*_test.cpp | \
	    sed 's|.*/||; s/\.cpp$$//' | grep -E '$(TSAN_TESTS)'); \
	  cmake --build build-tsan -j $(JOBS) --target $$targets
	cd build-tsan && $(SAN_ENV) $(TEST_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# libFuzzer targets (clang; fuzz/CMakeLists.txt), each for FUZZ_SECONDS from
# the committed corpus in fuzz/corpus/NAME; what they find on the way goes to
# build-fuzz/corpus. A crash, a broken property, a hang (-timeout) or running
# out of memory (-rss_limit_mb) fails the run and leaves the input in
# build-fuzz/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := settings_reader file_names interval stage_reader
fuzz: setup-fuzz
	@[ -f build-fuzz/CMakeCache.txt ] || cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "== fuzz $$t ($(FUZZ_SECONDS) s)"; \
	  LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
	  ./build-fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/$$t- \
	    build-fuzz/corpus/$$t fuzz/corpus/$$t > build-fuzz/$$t.log 2>&1 \
	    || { tail -40 build-fuzz/$$t.log; echo "fuzz $$t FAILED"; exit 1; }; \
	  grep -E '^(Done|stat::(number_of_executed_units|peak_rss_mb))' build-fuzz/$$t.log; \
	done

# The package is built in a folder of its own, with Debian's build flags
# (hardening included), for /usr, without the tests.
PACKAGE_DIR := $(BUILD)/package
package: setup-package
	@if [ ! -f $(PACKAGE_DIR)/CMakeCache.txt ]; then \
	  eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	  export CXXFLAGS="$$CXXFLAGS $$CPPFLAGS"; \
	  $(MAKE) quiet-package-configure; \
	fi
	$(call quietly,Building $(PACKAGE_DIR)/vintorel,$(PACKAGE_DIR)/build.log,cmake --build $(PACKAGE_DIR) -j $(JOBS) --target vintorel)
	@rm -f $(PACKAGE_DIR)/*.deb
	$(call quietly,Packaging,$(PACKAGE_DIR)/cpack.log,cpack -G DEB --config $(PACKAGE_DIR)/CPackConfig.cmake -B $(abspath $(PACKAGE_DIR)))
	@deb=$$(ls $(PACKAGE_DIR)/*.deb); \
	  echo "Checking $$deb with lintian (log: $(PACKAGE_DIR)/lintian.log)"; \
	  lintian --info --pedantic $$deb 2>&1 | grep -v 'running with root privileges' > $(PACKAGE_DIR)/lintian.log || true; \
	  grep -E '^[EWP]: ' $(PACKAGE_DIR)/lintian.log || true; \
	  ! grep -q '^E: ' $(PACKAGE_DIR)/lintian.log || { echo "lintian found errors"; exit 1; }; \
	  echo "Built $$deb; install it with: sudo apt install ./$$deb"

.PHONY: quiet-package-configure
quiet-package-configure:
	$(call quietly,Configuring $(PACKAGE_DIR)/ (Debian's build flags),$(PACKAGE_DIR)/configure.log,cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVINTOREL_TESTS=OFF -DVINTOREL_BENCH=OFF)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; \
	  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" $$b || exit 1; done

# The Windows benchmarks (bench/win32/) under Wine, in a prefix of their own
# made first (as the Windows suite's) and removed at the end; the window's
# under Xvfb.
bench-windows: setup-bench-windows windows
	@$(call wine_build,The Windows benchmarks) || exit 1; \
	  cd $$wine_build && export WINEPREFIX=$$PWD/bench/wine-prefix WINEDEBUG=-all; \
	  status=0; \
	  $(TEST_ENV) sh $(CURDIR)/tests/wine/prefix.sh setup || exit 1; \
	  echo "== window_start_bench"; \
	  $(TEST_ENV) xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
	    wine bench/win32/window_start_bench.exe || status=1; \
	  echo "== tick_bench"; \
	  $(TEST_ENV) wine bench/win32/tick_bench.exe || status=1; \
	  echo "== zero_gap_bench"; \
	  $(TEST_ENV) wine bench/win32/zero_gap_bench.exe || status=1; \
	  echo "== watch_wake_bench"; \
	  $(TEST_ENV) xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
	    wine bench/win32/watch_wake_bench.exe || status=1; \
	  $(TEST_ENV) sh $(CURDIR)/tests/wine/prefix.sh cleanup; \
	  exit $$status

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that clang-format would change.
format-check: setup-format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WINDOWS64_BUILD)
