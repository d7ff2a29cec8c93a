/*
 * Tells whether stderr is a terminal and passes the first Ctrl-C to a callback, which runs inside
 * the signal handler.
 */
#include "platform/Terminal.h"

#include <csignal>
#include <unistd.h>

namespace ornivo::platform
{
namespace
{

void (*volatile g_onInterrupt)() = nullptr;

extern "C" void OnSigInt(int)
{
    if (g_onInterrupt)
        g_onInterrupt();
}

} // namespace

bool ErrorStreamIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void CatchFirstInterrupt(void (*onInterrupt)())
{
    // Stored before the handler is installed, so an early signal already finds it.
    g_onInterrupt = onInterrupt;
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSigInt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART; // the second Ctrl-C takes the default action
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace ornivo::platform
