# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` starts Alvora, `make test` runs every test.
# Both first install what a fresh Debian 12 machine lacks (tools/debian-packages.txt).

BUILD       ?= build
BUILD_TYPE  ?= RelWithDebInfo
JOBS        ?= $(shell nproc)
PACKAGES    := $(shell grep -v '^\#' tools/debian-packages.txt)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test test-asan test-tsan lint format bench clean install deb

all: build

setup:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null \
	      || { echo "apt-get install failed" >&2; exit 1; }; \
	  else \
	    echo "Alvora needs Debian packages that are not installed. Run:" >&2; \
	    echo "  sudo apt-get install $$missing" >&2; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program answers 1 once its window has been shown and closed (or handed to the window already
# running) and 0 when it could not show one, as without a display: make says so and fails.
run: build
	@./$(BUILD)/alvora; status=$$?; \
	if [ $$status -ne 1 ]; then \
	  echo "make run: Alvora showed no window (exit status $$status); it needs a display" \
	    "(DISPLAY or WAYLAND_DISPLAY)" >&2; \
	  exit 1; \
	fi

test: build
	cd $(BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

# Installs the built program below PREFIX (default /usr/local; DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package as a distribution builds it (debian/, dpkg-buildpackage without the tests),
# from a copy of the tree in a folder of its own: build-deb/alvora_*.deb, checked by lintian.
DEB_BUILD ?= build-deb
deb: setup
	tools/build-package.sh . $(DEB_BUILD) $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	$(MAKE) test BUILD=build-asan BUILD_TYPE=Debug \
	  CMAKE_FLAGS="-DALVORA_SANITIZE=address,undefined -DALVORA_BENCH=OFF"

# The threaded parts (playback, worker, message queues) under ThreadSanitizer.
test-tsan: setup
	$(MAKE) configure BUILD=build-tsan BUILD_TYPE=Debug \
	  CMAKE_FLAGS="-DALVORA_SANITIZE=thread -DALVORA_BENCH=OFF"
	cmake --build build-tsan -j $(JOBS) --target alvora_threads_tests
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tools/tsan.supp" ctest --output-on-failure -j $(JOBS) -L threads --timeout 300

lint: configure
	tools/lint.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Each benchmark once, built in Release in a folder of its own (only the benchmarks and what they
# start are built there).
BENCH_BUILD ?= build-bench
bench: setup
	$(MAKE) configure BUILD=$(BENCH_BUILD) BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target alvora_benchmarks
	tools/run-benchmarks.sh $(BENCH_BUILD)

clean:
	rm -rf build build-asan build-tsan build-fuzz

# libFuzzer over wave bytes (the wave source and a whole playback), for FUZZ_SECONDS (default 180).
.PHONY: fuzz
FUZZ_SECONDS ?= 180
fuzz: setup
	$(MAKE) configure BUILD=build-fuzz BUILD_TYPE=RelWithDebInfo CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DALVORA_SANITIZE=fuzzer-no-link,address,undefined -DALVORA_BENCH=OFF -DALVORA_WERROR=OFF"
	cmake --build build-fuzz -j $(JOBS) --target wave_source_fuzz
	mkdir -p build-fuzz/corpus && cp res/sounds/default.wav build-fuzz/corpus/
	build-fuzz/wave_source_fuzz -max_len=70000 -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus

# Every fuzz target, FUZZ_SECONDS each, one after the other; each keeps its corpus in
# build-fuzz/corpus-NAME, and a crash stops the run with the input in build-fuzz/.
FUZZ_TARGETS := time_text_fuzz reg_import_fuzz notify_request_fuzz peer_request_fuzz resource_reader_fuzz
.PHONY: fuzz-all
fuzz-all: fuzz
	cmake --build build-fuzz -j $(JOBS) --target alvora_fuzzers
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus-$$t && \
	  build-fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/$$t- \
	    build-fuzz/corpus-$$t || exit 1; \
	done

# The long runs against the real service and the real alert (tools/hardening, docs/hardening.md).
SOAK_MINUTES ?= 30
.PHONY: soak faults clock-run
soak: build
	tools/hardening/soak.py --build $(BUILD) --minutes $(SOAK_MINUTES)
faults: build
	tools/hardening/faults.py --build $(BUILD)
clock-run: build
	tools/hardening/clock_run.py --build $(BUILD)
