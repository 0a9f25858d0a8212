# Two entry points: `make run` and `make test` (see README). Both install what is missing first.
# The build is optimised with debug information; BUILD_TYPE=Debug gives a debug build
# (in its own folder unless BUILD is given).
BUILD_TYPE ?= RelWithDebInfo
ifeq ($(BUILD_TYPE),RelWithDebInfo)
BUILD ?= build
else
BUILD ?= build-$(shell echo $(BUILD_TYPE) | tr A-Z a-z)
endif
JOBS  ?= $(shell nproc)
# The tests spend most of their time waiting (for the simulated appliance's sessions, for
# the windows' ends): twice as many as there are cores keep the cores busy, not crowded.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
CMAKE_FLAGS ?=

.PHONY: setup configure build run test test-asan bench clean

setup:
	bash tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Without ARGS the bundled sample configuration opens in the editor.
SAMPLE ?= resources/sample/velkor.cml

run: build
	bash tools/run-client.sh $(BUILD)/velkor-gui $(if $(ARGS),$(ARGS),-f $(SAMPLE))

# Every test runs once: one that fails fails the run.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# Every GUI suite built with clang's AddressSanitizer in a folder of its own and run: an error
# or an unexpected leak fails it (see tools/test-asan.sh). Not part of `make test`: it takes
# a build of its own.
ASAN_BUILD ?= build-asan
test-asan:
	bash tools/setup.sh asan
	bash tools/test-asan.sh $(ASAN_BUILD) $(JOBS) $(TEST_JOBS)

# The benchmarks, each printing its ratio to a yardstick measured in the same run.
bench: build
	bash tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
