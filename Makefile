# The two set-up commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench package clean

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vantorel

test: build
	bash scripts/test $(BUILD)

# The Debian package of the build, in $(BUILD)/ (vantorel_VERSION_amd64.deb).
package: build
	cmake --build $(BUILD) --target package

bench: build
	bash bench/run_all $(BUILD)

clean:
	rm -rf $(BUILD)
