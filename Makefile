# Two entry points: `make run` and `make test` (see README). Both install what is missing first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test clean

setup:
	bash tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Without ARGS the bundled sample configuration opens in the editor.
SAMPLE ?= resources/samples/velkor-sample.cml

run: build
	bash tools/run-client.sh $(BUILD)/velkor-gui $(if $(ARGS),$(ARGS),-f $(SAMPLE))

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD)
