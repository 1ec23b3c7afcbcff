#ifndef AVI2TESSRA_DRIVER_INTERRUPTS_H_
#define AVI2TESSRA_DRIVER_INTERRUPTS_H_

// Ctrl-C (SIGINT) and SIGTERM. During the dialogue they end the program at
// once, as usual. Once the frame loop runs they only ask it to stop, which it
// does at the next chunk boundary as for "q", so that the output ends on a
// whole record and the terminal gets its settings back.

// Installs the handlers; call once, before any thread starts.
void installInterruptHandlers();

// From now on an interrupt asks the frame loop to stop instead of ending
// the program.
void deferInterrupts();

// True once an interrupt has asked the frame loop to stop.
bool interruptRequested();

#endif  // AVI2TESSRA_DRIVER_INTERRUPTS_H_
