# A thin layer over CMake: `make demo` converts a generated sample, `make test`
# runs every test. Both install missing Debian packages first: `make` and
# `make demo` what building and running need, `make test` the test tools too.

BUILD := build
JOBS := $(shell nproc)
RELEASE := -DCMAKE_BUILD_TYPE=Release

.PHONY: deps deps-test build build-tests build-sanitized build-fuzz demo test check clean

deps:
	@tools/install-deps.sh

deps-test:
	@tools/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) $(RELEASE) -DAVI2TESSRA_TESTS=OFF -DAVI2TESSRA_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The sample is generated, not stored: a moving test pattern with a tone.
# The answers: yes, the sound file, the output file, dithering on.
demo: build
	$(BUILD)/make_sample $(BUILD)/sample.avi $(BUILD)/sample.wav
	printf 'y\n%s\n%s\ny\n' $(BUILD)/sample.wav $(BUILD)/sample.tessra | $(BUILD)/avi2tessra $(BUILD)/sample.avi
	@echo
	$(BUILD)/tessra info $(BUILD)/sample.tessra

# Everything, tests and benchmarks included, warnings as errors.
build-tests: deps-test
	cmake -S . -B $(BUILD) $(RELEASE) -DAVI2TESSRA_TESTS=ON -DAVI2TESSRA_BENCH=ON -DAVI2TESSRA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitized: deps-test
	cmake -S . -B $(BUILD)-sanitized -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2TESSRA_SANITIZE=ON -DAVI2TESSRA_WERROR=ON
	cmake --build $(BUILD)-sanitized -j $(JOBS) --target unit_tests end_to_end_tests

# The fuzz harnesses, built with clang.
build-fuzz: deps-test
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz $(RELEASE) -DAVI2TESSRA_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers

# Every test in the release build; the unit and end-to-end tests again in the
# sanitized build (the large inputs and the window run once); a short run of
# each fuzz harness. Here every test must run: a missing tool fails it.
test: build-tests build-sanitized build-fuzz
	cd $(BUILD) && AVI2TESSRA_ALL_TESTS=1 ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)-sanitized && AVI2TESSRA_ALL_TESTS=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -L 'unit|end_to_end'
	cd $(BUILD)-fuzz && ctest --output-on-failure -j $(JOBS)

# The everyday loop: the release build's unit tests (each layer's own
# binary) and the layering checks alone (make test runs every test in the
# three builds).
check: deps-test
	cmake -S . -B $(BUILD) $(RELEASE) -DAVI2TESSRA_TESTS=ON -DAVI2TESSRA_BENCH=ON -DAVI2TESSRA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD) $(BUILD)-sanitized $(BUILD)-fuzz
