#ifndef AVI2TESSRA_TESTS_FUZZ_FUZZTARGETS_H_
#define AVI2TESSRA_TESTS_FUZZ_FUZZTARGETS_H_

// The fuzzed entry points. Each takes arbitrary bytes, must neither crash nor
// hang nor grow its memory with sizes claimed by the input, and aborts when
// one of the readers' promises is broken. The fuzzers call them through
// LLVMFuzzerTestOneInput; the replay test calls them on the kept inputs.

#include <cstddef>
#include <cstdint>

// The AVI header walk, then the movie walk with every frame encoded.
int fuzzAviInput(const uint8_t* data, size_t size);
// The WAV header, the derived timing and a few frames of samples.
int fuzzWavInput(const uint8_t* data, size_t size);
// Answers cut from the bytes as piped standard input.
int fuzzAnswerInput(const uint8_t* data, size_t size);
// A Tessra file laid out, every record read and decoded.
int fuzzTessraInput(const uint8_t* data, size_t size);

#endif  // AVI2TESSRA_TESTS_FUZZ_FUZZTARGETS_H_
