PYTHON ?= /usr/bin/python3
BUILD  ?= build
JOBS   ?= $(shell nproc)
WERROR ?= OFF

.PHONY: test deps configure build unit pytest test-wheel example clean san-configure test-sanitize fuzz-smoke

# The module and what pytest runs beside it are built first; pytest then runs while the test
# programs build at the lowest priority (scripts/test-beside-build.sh), and ctest runs them last.
PYTEST_TARGETS = _tolvo kafka_mock

test: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PYTEST_TARGETS)
	@scripts/test-beside-build.sh $(BUILD) $(JOBS) $(MAKE) --no-print-directory pytest
	@$(MAKE) --no-print-directory unit

# Only the sanitizer and fuzz builds (and their configuration alone) need the clang toolchain.
CLANG_GOALS = san-configure test-sanitize fuzz-smoke

deps:
	@scripts/install-deps.sh $(if $(filter $(CLANG_GOALS),$(MAKECMDGOALS)),--sanitizers)

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) -DTOLVO_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

unit:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# JOBS workers (pytest-xdist); each starts the servers its tests need.
# More workers than cores: half of the tests' time goes to waiting (servers, child processes,
# limits running out), during which another worker can use the core.
PYTEST_JOBS ?= $(shell n=$(JOBS); if [ $$n -le 4 ]; then echo $$((n * 2)); else echo $$((n + 4)); fi)

pytest:
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) -m pytest -q -n $(PYTEST_JOBS) tests/python

# pip builds the wheel and installs it, and the clone, into fresh venvs; fast
# once `make build` has built the tree, which the pip build reuses.
test-wheel:
	TOLVO_WHEEL_TEST=1 $(PYTHON) -m pytest -q tests/python/test_wheel.py

# Only the module: a first query should not wait for the test programs, nor
# install what only the tests use.
example:
	@scripts/install-deps.sh --module
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) --target _tolvo -j $(JOBS)
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) examples/quickstart.py

clean:
	rm -rf $(BUILD) $(SAN_BUILD)

# One clang build with AddressSanitizer, UBSan and the fuzzers' coverage
# hooks serves both targets below.
SAN_BUILD ?= build-asan
CLANG     ?= clang-19
CLANGXX   ?= clang++-19

san-configure: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) \
	  -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTOLVO_FUZZ=ON >/dev/null

# The GoogleTest programs (with each fuzz target over its seeds and saved
# findings) and pytest under the sanitizers; fails on a failed test or any
# sanitizer report. SANITIZE_PYTEST=0 runs the GoogleTest half only.
test-sanitize: san-configure
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	scripts/test-sanitize.sh $(SAN_BUILD) $(CLANG) $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS (default 60), FUZZ_PARALLEL (default
# half the cores, at least two) at a time.
fuzz-smoke: san-configure
	@cmake --build $(SAN_BUILD) --target fuzzers -j $(JOBS)
	scripts/fuzz-smoke.sh $(SAN_BUILD)
