#ifndef AVI2TESSRA_DRIVER_HEADERTRANSCRIPT_H_
#define AVI2TESSRA_DRIVER_HEADERTRANSCRIPT_H_

#include "core/Status.h"
#include "input/SourceInfo.h"

class AviReader;
class ConsoleDialogue;
class WavReader;

// The two header walks with their part of the console transcript: each
// value reported as it is read, and the refusal message where the walk
// stopped.

// Runs the AVI header walk, printing "FPS: ", "Frames: ", the resolutions
// and "bit depth: " lines (the last one left open for any depth but 16 and
// 24) and the refusal message. Ok when the file was accepted; a refusal
// holds the message printed.
Status walkAviHeader(AviReader& reader, SourceInfo& info, ConsoleDialogue& console);

// Reads the WAV header, printing its "samplerate: " and "channels: " lines,
// or the refusal message. Ok when the file was accepted; a refusal holds
// the message printed.
Status readWavHeader(WavReader& reader, SourceInfo& info, ConsoleDialogue& console);

#endif  // AVI2TESSRA_DRIVER_HEADERTRANSCRIPT_H_
