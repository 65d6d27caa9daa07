# make run   - install what is missing, build, start the program
# make test  - install what is missing (with what only the tests need: Wine,
#              MinGW), build, run every test (CTest)
# make build - install what is missing and build; the program is build/vintorel
# make test-asan - the whole suite under AddressSanitizer + UBSan (build-asan)
# make test-tsan - the threaded tests under ThreadSanitizer (build-tsan)
# make fuzz      - every fuzz target for FUZZ_SECONDS each (build-fuzz, clang)

PACKAGES := cmake g++ make qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev \
            xvfb xauth xdotool x11-utils fonts-dejavu-core \
            desktop-file-utils appstream libxcb1-dev \
            clang libclang-rt-14-dev clang-format
# The tests need more than the build: real Wine, and MinGW for the Windows
# programs they run through it.
TEST_PACKAGES := wine gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
BUILD    := build
JOBS     ?= $(shell nproc)

.PHONY: all setup setup-test configure build run test test-asan test-tsan fuzz bench clean format format-check

all: build

# Installs the packages given that are missing (as root), or says how to.
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install -y" $$missing; exit 1; \
	  fi; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))

setup-test:
	$(call install_missing,$(PACKAGES) $(TEST_PACKAGES))

configure: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake --preset default

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vintorel

# Configured again so that the build finds the test tools installed just now.
test: setup-test configure
	cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Qt itself is not instrumented; the suppression files name the few reports
# that come from inside it.
SAN_DIR := $(CURDIR)/tests/sanitizers
SAN_ENV := ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0 \
           TSAN_OPTIONS=suppressions=$(SAN_DIR)/tsan.supp:halt_on_error=1:second_deadlock_stack=1

test-asan: setup-test
	@[ -f build-asan/CMakeCache.txt ] || cmake --preset asan
	cmake build-asan > /dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The tests whose code runs on more than one thread: the launch worker and
# the shared flag, the timer, the per-thread random state, the drain of a
# child's output.
TSAN_TESTS := ^(launch_|timer_|random_|process_)
test-tsan: setup
	@[ -f build-tsan/CMakeCache.txt ] || cmake --preset tsan
	@targets=$$(cd tests && ls *_test.cpp | sed 's/\.cpp$$//' | grep -E '$(TSAN_TESTS)'); \
	  cmake --build build-tsan -j $(JOBS) --target $$targets
	cd build-tsan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# libFuzzer targets (clang; fuzz/CMakeLists.txt), each for FUZZ_SECONDS from
# the committed corpus in fuzz/corpus/NAME; what they find on the way goes to
# build-fuzz/corpus. A crash, a broken property, a hang (-timeout) or running
# out of memory (-rss_limit_mb) fails the run and leaves the input in
# build-fuzz/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := settings_reader file_names interval
fuzz: setup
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

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; \
	  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" $$b || exit 1; done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that clang-format would change.
format-check: setup
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
