# q_snap: `make run` starts it, `make test` builds and runs the whole suite.
# Both install the Debian packages they need first: `run` what building and running
# need, `test` also what the tests, fuzzers and benchmarks need.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# How long `make fuzz` runs each target, in seconds.
FUZZ_SECONDS ?= 600

.PHONY: deps-run deps-test app build run check-run-build test bench fuzz install package clean

deps-run:
	@bash scripts/install-deps.sh run

deps-test:
	@bash scripts/install-deps.sh test

# Configured once, without the tests and benchmarks, whose packages a user's machine
# lacks: the packages come first but do not make it stale, and ninja configures again
# by itself when a CMakeLists.txt changes.
$(BUILD)/build.ninja: | deps-run
	cmake -S . -B $(BUILD) -G Ninja -DQSNAP_DEVELOPMENT=OFF

# The tests and benchmarks look for their packages when the build is configured:
# configure again with them once the test packages are in, and whenever the package
# lists change.
$(BUILD)/test-packages.stamp: scripts/install-deps.sh | deps-test
	cmake -S . -B $(BUILD) -G Ninja -DQSNAP_DEVELOPMENT=ON
	touch $@

# q_snap alone, for running it; `build` is everything, tests and benchmarks included.
app: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target q_snap

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# On the user's display when there is one; otherwise on a private virtual display,
# with one capture made and saved the way a user would.
run: app
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
		exec $(BUILD)/q_snap; \
	else \
		bash scripts/demo.sh $(BUILD)/q_snap; \
	fi

# The codec core again under AddressSanitizer and UndefinedBehaviorSanitizer, for
# the damaged-input and fuzz-seed tests.
$(ASAN_BUILD)/build.ninja: | deps-test
	CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DQSNAP_CODEC_ONLY=ON -DQSNAP_SANITIZE=ON -DQSNAP_FUZZ=ON

# `make run` as a user without the test packages would run it: checked first, since
# every new user meets it before anything else.
check-run-build: deps-test
	bash scripts/check-run-build.sh

test: deps-test check-run-build $(BUILD)/test-packages.stamp build $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure

bench: deps-test $(BUILD)/test-packages.stamp build
	bash bench/run.sh $(BUILD)

fuzz: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash fuzz/run.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

install: app
	cmake --install $(BUILD)

package: deps-test app
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
