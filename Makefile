# q_snap: `make run` starts it, `make test` builds and runs the whole suite.
# Both install the Debian packages they need first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
# How long `make fuzz` runs each target, in seconds.
FUZZ_SECONDS ?= 600

.PHONY: deps build run test bench fuzz install package clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# On the user's display when there is one; otherwise on a private virtual display,
# with one capture made and saved the way a user would.
run: build
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
		exec $(BUILD)/q_snap; \
	else \
		bash scripts/demo.sh $(BUILD)/q_snap; \
	fi

# The codec core again under AddressSanitizer and UndefinedBehaviorSanitizer, for
# the damaged-input and fuzz-seed tests.
$(ASAN_BUILD)/build.ninja: deps
	CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DQSNAP_CODEC_ONLY=ON -DQSNAP_SANITIZE=ON -DQSNAP_FUZZ=ON

test: build $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure

bench: build
	bash bench/run.sh $(BUILD)

fuzz: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash fuzz/run.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
