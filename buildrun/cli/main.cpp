// ornivo-list: the Build run from the command line.
#include "buildrun/BuildRun.h"
#include "buildrun/cli/CliArgs.h"
#include "buildrun/cli/CliUi.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace
{

ornivo::TBuildRun* g_run = nullptr;

// Ctrl-C is the Stop button: the walk ends before its next entry and the partial listing is
// written. A second Ctrl-C ends the process at once (SA_RESETHAND).
void OnInterrupt(int)
{
    if (g_run)
        g_run->RequestStop(); // a lock-free atomic store: safe in a handler
}

void CatchInterrupt()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ornivo-list"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORNIVO_VERSION));

    ornivo::cli::CliArgs args;
    QString error;
    switch (ornivo::cli::ParseCliArgs(QCoreApplication::arguments(), &args, &error))
    {
    case ornivo::cli::ParseResult::Exit:
        return 0;
    case ornivo::cli::ParseResult::Error:
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 1;
    case ornivo::cli::ParseResult::Run:
        break;
    }

    ornivo::cli::CliUi ui(args);
    ornivo::TBuildRun run(ui);
    static_assert(std::atomic<bool>::is_always_lock_free);
    g_run = &run;
    CatchInterrupt();
    run.Run();
    g_run = nullptr;

    if (ui.failed())
        return 1;
    return ui.stopped() ? 130 : 0;
}
