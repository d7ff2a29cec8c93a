#pragma once
// What a command-line front end needs of its terminal: whether progress can be drawn, and the
// interrupt key.

namespace ornivo::platform
{

// True when standard error is a terminal (progress lines can be redrawn in place).
bool ErrorStreamIsTerminal();

// Calls onInterrupt at the first interrupt (Ctrl-C); a second one ends the process at once.
// onInterrupt runs in a signal handler: it may only do lock-free atomic stores.
void CatchFirstInterrupt(void (*onInterrupt)());

} // namespace ornivo::platform
