PYTHON ?= /usr/bin/python3
BUILD  ?= build
JOBS   ?= $(shell nproc)

.PHONY: test deps configure build unit pytest example clean

test: deps build unit pytest

deps:
	@scripts/install-deps.sh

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
