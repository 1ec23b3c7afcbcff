#ifndef AVI2TESSRA_CONSOLE_INTERRUPTS_H_
#define AVI2TESSRA_CONSOLE_INTERRUPTS_H_

// The signals that end a program: Ctrl-C (SIGINT), SIGTERM, a hang-up
// (SIGHUP), SIGQUIT, SIGUSR1 and SIGALRM; and Ctrl-Z (SIGTSTP).
//
// During the dialogue the ending signals end the program at once, as usual:
// nothing is written yet. Once the frame loop runs, the first one only asks
// the conversion to stop (requestStop()), which it does at the next record
// boundary, or at once when a read or write is stalled on a pipe, so that
// the output ends on a whole record and the terminal gets its settings back.
// A second one ends the program at once, the terminal's settings given back
// first. Whenever a signal ends the program, the output file under way
// (PendingOutput) replaces the old output if it holds whole frames, and is
// removed otherwise. Ctrl-Z gives the terminal its settings back before the process
// stops; the key poll takes it again once the process is back in front.

// Installs the handlers; call once, before any thread starts.
void installInterruptHandlers();

// From now on an ending signal asks the conversion to stop instead of ending
// the program.
void deferInterrupts();

#endif  // AVI2TESSRA_CONSOLE_INTERRUPTS_H_
