PYTHON ?= /usr/bin/python3
BUILD  ?= build
JOBS   ?= $(shell nproc)

.PHONY: test deps configure build unit pytest example clean test-sanitize fuzz-smoke

test: deps build unit pytest

# Only the sanitizer and fuzz builds need the clang toolchain.
CLANG_GOALS = test-sanitize fuzz-smoke

deps:
	@scripts/install-deps.sh $(if $(filter $(CLANG_GOALS),$(MAKECMDGOALS)),--sanitizers)

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

unit:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

pytest:
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) -m pytest -q tests/python

example: deps build
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) examples/quickstart.py

clean:
	rm -rf $(BUILD)

# Address and undefined-behaviour sanitizers over both test halves.
ASAN_BUILD ?= build-asan
CLANG      ?= clang-19
CLANGXX    ?= clang++-19
ASAN_RT     = $(shell $(CLANG) -print-file-name=libclang_rt.asan-x86_64.so)
SAN_ENV     = ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1 \
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) \
	  -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTOLVO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	$(SAN_ENV) LD_PRELOAD=$(ASAN_RT) PYTHONPATH=$(CURDIR)/$(ASAN_BUILD)/python \
	  $(PYTHON) -m pytest -q -p no:cacheprovider tests/python

# libFuzzer targets, each run for FUZZ_SECONDS (default 60).
FUZZ_BUILD ?= build-fuzz
fuzz-smoke: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) \
	  -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTOLVO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz-smoke.sh $(FUZZ_BUILD)
