# A thin layer over CMake: `make demo` converts the bundled sample, `make test`
# runs every test. Both install missing Debian packages first.

BUILD := build
JOBS := $(shell nproc)

.PHONY: deps build build-sanitized build-fuzz demo test clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The sample is generated, not stored: a moving test pattern with a tone.
# The answers: yes, the sound file, the output file, dithering on.
demo: build
	$(BUILD)/make_sample $(BUILD)/sample.avi $(BUILD)/sample.wav
	printf 'y\n%s\n%s\ny\n' $(BUILD)/sample.wav $(BUILD)/sample.tessra | $(BUILD)/avi2tessra $(BUILD)/sample.avi
	@echo
	@ls -l $(BUILD)/sample.tessra

# The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitized: deps
	cmake -S . -B $(BUILD)-sanitized -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2TESSRA_SANITIZE=ON
	cmake --build $(BUILD)-sanitized -j $(JOBS)

# The fuzz harnesses, built with clang.
build-fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Release -DAVI2TESSRA_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# Every test: the release build, the sanitized build, and a short run of each
# fuzz harness.
test: build build-sanitized build-fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)-sanitized && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)-fuzz && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitized $(BUILD)-fuzz
