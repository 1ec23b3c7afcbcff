# A thin layer over CMake: `make demo` converts the bundled sample, `make test`
# runs every test. Both install missing Debian packages first.

BUILD := build
JOBS := $(shell nproc)

.PHONY: deps build demo test bench clean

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
