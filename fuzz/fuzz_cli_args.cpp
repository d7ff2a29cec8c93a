// ornivo-list's argument parser: arguments separated by zero bytes.
#include "FuzzText.h"
#include "cli/CliArgs.h"

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList arguments = fuzz::Parts(data, size);
    // Fills the program name's place, so the fuzz bytes start at index 1; empty input still gives
    // one empty argument.
    arguments.prepend(QStringLiteral("ornivo-list"));
    cli::CliArgs args;
    QString error;
    const cli::ParseResult r = cli::ParseCliArgs(arguments, &args, &error);
    // One-way check: a message alongside another result passes.
    fuzz::Require(r != cli::ParseResult::Error || !error.isEmpty(), "an error has its message");
    fuzz::Require(!error.contains(u'\n'), "the error is one line");
    return 0;
}
