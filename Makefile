# The two set-up commands of the README, `make run` and `make test`; `make sanitize`, `make fuzz`
# and `make tsan` for the builds with sanitizers; `make ci`, all of them, is what CI runs.
# `make windows` and `make test-windows`: the Windows build, cross-compiled, and its suites under
# Wine; `make windows-installer`, its installer (docs/WINDOWS.md).
BUILD ?= build
WINDOWS_BUILD ?= build-windows
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 25
JOBS ?= $(shell nproc)

.PHONY: setup build run test sanitize-build sanitize fuzz tsan-build tsan ci bench package dist distcheck clean windows test-windows windows-installer test-windows-installer

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vantorel

test: build
	bash scripts/test $(BUILD)

# clang with AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets included, in a
# build folder of its own.
sanitize-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The whole test suite in that build.
sanitize: sanitize-build
	bash scripts/test $(SANITIZE_BUILD)

# Every fuzz target for FUZZ_SECONDS, side by side.
fuzz: sanitize-build
	bash scripts/fuzz $(SANITIZE_BUILD) $(FUZZ_SECONDS)

# clang with ThreadSanitizer, in a build folder of its own: the core and command-line suites and
# the programs they start (the threads live in core; the windows' tests add no threads of ours).
tsan-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests cli_tests

tsan: tsan-build
	bash scripts/test $(TSAN_BUILD) -L '^(core|cli)$$'

# CI: the Linux builds and their suites, then the Windows build and its suites (scripts/ci-windows)
# once the Windows libraries are in their cache; until then it builds them within what is left
# of CI's time and says on stderr that the Windows part was deferred. VANTOREL_CI_START is when
# CI began.
ifndef VANTOREL_CI_START
VANTOREL_CI_START := $(shell date +%s)
endif
ci: export VANTOREL_CI_START := $(VANTOREL_CI_START)
ci: test sanitize fuzz tsan
	bash scripts/ci-windows

# Windows, with MinGW-w64: the libraries once per recipe (scripts/windows-sysroot, a cache
# outside the clone), then the programs and the test executables.
windows:
	bash scripts/setup-windows
	bash scripts/windows-build $(WINDOWS_BUILD)

# Every suite of that build under Wine, in a Wine prefix of the run's own, then the installer's
# test.
test-windows: windows build
	bash scripts/test-windows $(WINDOWS_BUILD)
	$(MAKE) test-windows-installer

# The NSIS installer of that build: $(WINDOWS_BUILD)/vantorel-VERSION-setup.exe.
windows-installer: windows
	bash scripts/windows-installer $(WINDOWS_BUILD)

# The installer installed, used and uninstalled silently under Wine, in a prefix of its own.
test-windows-installer: windows-installer
	bash scripts/test-windows-installer $(WINDOWS_BUILD)

# The Debian package of the build, in $(BUILD)/ (vantorel_VERSION_amd64.deb).
package: build
	cmake --build $(BUILD) --target package

# The source archive of this tree, vantorel-VERSION.tar.gz in $(BUILD)/: what whoever receives
# the program may ask for. `make test` checks the archive and that it configures; distcheck also
# builds the unpacked archive and passes the whole suite there (a full build: minutes).
dist:
	bash scripts/dist $(BUILD)

distcheck: setup
	JOBS=$(JOBS) bash scripts/check-dist --build

bench: build
	bash bench/run_all $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD)
