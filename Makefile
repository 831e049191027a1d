# Wraps CMake. `make test` and `make demo` work on a fresh Debian 12 machine: they install what
# they need with apt-get first (as root, or through sudo).
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

DEB_PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libgl1-mesa-dev \
               libgtest-dev libgmock-dev libbenchmark-dev \
               xvfb xdotool x11-utils imagemagick fonts-liberation fonts-dejavu-core \
               clang libclang-rt-14-dev

.PHONY: all deps build test demo bench clean

all: build

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	scripts/demo.sh $(BUILD)

# The figures of merit on this machine, each beside its reference from the same run: one table on
# the terminal, $(BUILD)/bench.json and $(BUILD)/bench.md. Prints figures; never fails on a time.
# BENCH_FLAGS=--quick for a short trial run.
BENCH_FLAGS ?=
bench: build
	$(BUILD)/bin/probe-bench --json $(BUILD)/bench.json --markdown $(BUILD)/bench.md $(BENCH_FLAGS)

clean:
	rm -rf $(BUILD)
