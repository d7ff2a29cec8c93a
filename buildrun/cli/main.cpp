// ornivo-list: the Build run from the command line.
#include "buildrun/BuildRun.h"
#include "buildrun/cli/CliArgs.h"
#include "buildrun/cli/CliUi.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <cstdio>

namespace
{

ornivo::TBuildRun* g_run = nullptr;

// Ctrl-C is the Stop button: the walk ends before its next entry and the partial listing is
// written. A second Ctrl-C ends the process at once.
void OnInterrupt()
{
    if (g_run)
        g_run->RequestStop(); // a lock-free atomic store: safe in a handler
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
    ornivo::platform::CatchFirstInterrupt(OnInterrupt);
    run.Run();
    g_run = nullptr;

    if (ui.failed())
        return 1;
    return ui.stopped() ? 130 : 0;
}
