# make run   - install what is missing, build, start the program
# make test  - install what is missing, build, run every test (CTest)
# make build - install what is missing and build; the program is build/vintorel

PACKAGES := cmake g++ make qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev \
            xvfb xauth xdotool x11-utils fonts-dejavu-core \
            desktop-file-utils appstream libxcb1-dev
BUILD    := build
JOBS     ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean format

all: build

setup:
	@missing=$$(for p in $(PACKAGES); do \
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

configure: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake --preset default

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vintorel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
