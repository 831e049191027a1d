# Wraps CMake. `make test` and `make demo` work on a fresh Debian 12 machine: they install what
# they need with apt-get first (as root, or through sudo).
BUILD   ?= build
JOBS    ?= $(shell nproc)
# A unity build (CMake joins up to eight sources of a target into one) compiles the tree in
# about 60 % of the CPU time, since the Qt and GoogleTest headers are read once a batch, not once a
# file; a name that two files of one target define each in their anonymous namespace clashes here.
# The sanitizer tree below is built without it, so that every source is also compiled alone.
UNITY   = -DCMAKE_UNITY_BUILD=ON
# In the builds that make test makes a warning is an error; a plain cmake configure only warns.
WERROR  = -DPROBE_WERROR=ON
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(UNITY) $(WERROR)

DEB_PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libgl1-mesa-dev \
               qt6-charts-dev libqt6opengl6-dev \
               libgtest-dev libgmock-dev libbenchmark-dev \
               xvfb xdotool x11-utils imagemagick fonts-liberation fonts-dejavu-core \
               clang libclang-rt-14-dev clang-format \
               libmosquitto-dev libssl-dev mosquitto openssl ca-certificates \
               qtkeychain-qt6-dev libglib2.0-dev gnome-keyring dbus-daemon dbus-bin \
               dpkg-dev file lintian desktop-file-utils man-db libglib2.0-bin \
               chromium nodejs python3-pyvisa-py lxi-tools \
               libreoffice-calc-nogui strace tzdata \
               libavahi-client-dev avahi-daemon avahi-utils

.PHONY: all deps build sanitized test soak fuzz demo bench scale package clean board board-bench \
        board-vendor

all: build

deps: board/node_modules/.package-lock.json
	@scripts/install-deps.sh $(DEB_PACKAGES)

# The board's test and tools take puppeteer-core and mqtt from the npm registry, as
# board/package-lock.json pins them (npm itself from Debian where node came without it).
board/node_modules/.package-lock.json: board/package-lock.json
	@scripts/install-deps.sh nodejs
	@command -v npm >/dev/null || scripts/install-deps.sh npm
	cd board && npm ci --no-audit --no-fund --ignore-scripts
	touch $@

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# A second build with clang, AddressSanitizer and UndefinedBehaviorSanitizer: the whole tree (the
# fuzz targets, the benchmarks and every test included) without the unity build, so that each
# source compiles on its own and includes what it uses. make test runs the unit tests (ctest -L
# unit) there once more and a short run of each fuzz target.
SAN_BUILD ?= build-san
SAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_FUZZ_TARGETS = fuzz_identity_reply fuzz_level_reply fuzz_command_line fuzz_level_decoding \
                   fuzz_mqtt_options fuzz_scpi_message

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_UNITY_BUILD=OFF $(WERROR) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g" -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" -DPROBE_BUILD_FUZZ=ON

sanitized: deps $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)

# Everything but the long runs labelled soak (make soak), the installed package included (the
# package is made first, so that no compiler runs beside the timed tests); then the unit tests once
# more under the sanitizers, and a short run of each fuzz target.
test: build sanitized package
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300 \
	  -LE soak
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) \
	  --timeout 300 -L 'unit|fuzz'

# The noisy line for ten minutes (SOAK_SECONDS), then the other long runs (ctest -L soak: twenty
# broker restarts under probe-cli's poll). PROBE_SOAK_KEEP=DIR keeps both sides of the ledger.
SOAK_SECONDS ?= 600
soak: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target soak_tests cli_mqtt_tests
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen PROBE_SOAK_SECONDS=$(SOAK_SECONDS) ./bin/soak_tests
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L soak -E '^NoisyLine\.'

# Each fuzz target for a few minutes (FUZZ_SECONDS), from the seeds in fuzz/corpus.
FUZZ_SECONDS ?= 180
fuzz: deps $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS) --target $(SAN_FUZZ_TARGETS)
	fuzz/run.sh $(SAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

demo: build
	scripts/demo.sh $(BUILD)

# The figures of merit on this machine, each beside its reference from the same run: one table on
# the terminal, $(BUILD)/bench.json and $(BUILD)/bench.md. Prints figures; never fails on a time.
# BENCH_FLAGS=--quick for a short trial run.
BENCH_FLAGS ?=
bench: build
	$(BUILD)/bin/probe-bench --json $(BUILD)/bench.json --markdown $(BUILD)/bench.md $(BENCH_FLAGS)

# The Debian package, $(BUILD)/probe-console_<version>_<arch>.deb, made by CPack from the programs
# of the build tree, the ones make test tests: nothing is compiled twice. make test makes it first,
# then installs it with dpkg (as root) and removes it again.
package: build
	scripts/package.sh $(BUILD) $(JOBS)

# Many benches on one broker: 20 probe-sim buses of 5 paced probes, each polled by probe-cli poll
# --mqtt, one mosquitto, one subscriber; then the broker alone at its limit and with a lab's
# retained readings. Prints figures (also in $(BUILD)/scale.md); never fails on them. Not part of
# make test. SCALE_SECONDS is the measured time.
SCALE_SECONDS ?= 60
SCALE_FLAGS ?=
scale: build
	$(BUILD)/bin/probe-scale --seconds $(SCALE_SECONDS) --markdown $(BUILD)/scale.md $(SCALE_FLAGS)

# The lab board: a mosquitto of its own serving build/board over WebSockets, three simulated
# benches, the page's address; without a display screenshots to $(BUILD)/board.png and
# $(BUILD)/board-wall.png (the wall mode).
# BOARD_PORT=N puts the page on that loopback port.
BOARD_TARGETS = probe-sim probe-cli board-page
board: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(BOARD_TARGETS)
	node board/tools/run-board.mjs $(BUILD)

# The board under a lab's load in headless Chromium: frames a second and heap over time
# (bench/README.md, "The lab board under load"). Prints figures; never fails on them.
BOARD_BENCH_SECONDS ?= 300
BOARD_BENCH_FLAGS ?=
board-bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target board-page
	node bench/board/load.mjs --build $(BUILD) --seconds $(BOARD_BENCH_SECONDS) $(BOARD_BENCH_FLAGS)

# The MQTT client's browser bundle in board/vendor/, from the mqtt package the lock file pins.
board-vendor: board/node_modules/.package-lock.json
	cp board/node_modules/mqtt/dist/mqtt.min.js board/vendor/mqtt.min.js
	cp board/node_modules/mqtt/LICENSE.md board/vendor/mqtt.LICENSE.md

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
