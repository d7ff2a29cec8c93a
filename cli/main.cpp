// ornivo-list: the Build run from the command line.
#include "buildrun/BuildRun.h"
#include "cli/CliArgs.h"
#include "cli/CliUi.h"
#include "engine/filter/PruneRules.h"
#include "output/HtmlPage.h"
#include "output/RecordFile.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/PathKind.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The walk's hooks for the flags that shape the walk itself; `prune` is null without
// --exclude and --gitignore.
void SetWalkHooks(const ornivo::cli::CliArgs& args, const ornivo::cli::PruneRules* prune,
                  ornivo::cli::CliUi& ui, ornivo::WalkHooks& hooks)
{
    hooks.ReadError = [&ui](const QString& folder, int error)
    { ui.noteReadError(folder, error, true); };
    hooks.FileError = [&ui](const QString& file, int error)
    { ui.noteReadError(file, error, false); };
    hooks.MaxDepth = args.MaxDepth;
    hooks.OneFileSystem = args.OneFileSystem;
    hooks.FollowLinks = args.FollowLinks;
    hooks.Prune = prune;
}

// The ignore files over a size or line limit, always; with --verbose also those that could
// not be read and so counted as empty.
void ReportUnreadableIgnoreFiles(const ornivo::cli::PruneRules& prune, bool verbose)
{
    for (const auto& file : prune.UnreadableFiles())
    {
        const QString path = ornivo::platform::DisplayName(file.Path);
        if (file.Line != 0)
            std::fprintf(stderr,
                         "ornivo-list: %s: line %zu is longer than %zu bytes (line left out)\n",
                         qPrintable(path), file.Line, ornivo::cli::kMaxGlobBytes);
        else if (file.Error == EFBIG)
            std::fprintf(stderr,
                         "ornivo-list: %s is larger than %zu MiB (ignore file taken as empty)\n",
                         qPrintable(path), ornivo::cli::kMaxRulesFileBytes >> 20);
        else if (verbose)
            std::fprintf(stderr, "ornivo-list: cannot read %s: %s (ignore file taken as empty)\n",
                         qPrintable(path), std::strerror(file.Error));
    }
}

// The web page's header: the flags as given (without FOLDER), the version and the time.
ornivo::output::PageHeader PageHeader(const ornivo::cli::CliArgs& args, const QString& root)
{
    ornivo::output::PageHeader header;
    header.Root = root;
    QStringList flags = QCoreApplication::arguments().mid(1);
    flags.removeOne(args.Folder);
    header.Options = flags.join(QLatin1Char(' '));
    header.Version = QCoreApplication::applicationVersion();
    header.Written =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    if (args.Options.ShowDate && (args.Options.DateKind == 0 || args.Options.DateKind == 1))
        header.OtherDate = args.Options.DateKind;
    return header;
}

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
    if (!ornivo::platform::OpenClosedStandardStreams())
        return 1;
    ornivo::platform::ReturnLargeFreedMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ornivo-list"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORNIVO_VERSION));

    ornivo::cli::CliArgs args;
    QString error;
    // Decoded as names are, so a folder whose name is not valid UTF-8 keeps its bytes (the
    // application's own list would have replaced them).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << ornivo::platform::DecodeName(argv[i], std::strlen(argv[i]));
    switch (ornivo::cli::ParseCliArgs(arguments, &args, &error))
    {
    case ornivo::cli::ParseResult::Exit:
        return 0;
    case ornivo::cli::ParseResult::Error:
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 1;
    case ornivo::cli::ParseResult::Run:
        break;
    }

    // The record files are opened before anything is written: a bad path writes nothing.
    using ornivo::cli::RecordFile;
    std::vector<std::unique_ptr<RecordFile>> records;
    const QString root = ornivo::TrimText(args.Folder);
    if (!args.Json.isEmpty())
        records.push_back(std::make_unique<RecordFile>(
            args.Json, args.JsonLines ? RecordFile::Format::JsonLines : RecordFile::Format::Json,
            root));
    if (!args.Csv.isEmpty())
        records.push_back(std::make_unique<RecordFile>(args.Csv, RecordFile::Format::Csv, root));
    // The same checks as the listing's file, with the same words.
    const auto refused = [&args](const QString& path)
    {
        if (path == QLatin1String("-"))
            return false;
        QString problem = ornivo::OutputPathProblem(path);
        if (problem.isEmpty() && !args.Replace
            && ornivo::platform::KindOfPath(path) == ornivo::platform::PathKind::Regular)
            problem = QStringLiteral("the output file exists (use --replace): ") + path;
        if (problem.isEmpty())
            return false;
        std::fprintf(stderr, "ornivo-list: %s\n",
                     qPrintable(ornivo::platform::DisplayName(problem)));
        return true;
    };
    for (const auto& file : records)
    {
        if (refused(file->Path()))
            return 1;
        if (!file->Open(&error))
        {
            std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
            return 1; // the files opened before are removed by their destructors
        }
    }
    std::unique_ptr<ornivo::output::HtmlPage> page;
    if (!args.Html.isEmpty())
    {
        if (refused(args.Html))
            return 1;
        page = std::make_unique<ornivo::output::HtmlPage>(args.Html, PageHeader(args, root));
        if (!page->Open(&error))
        {
            std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
            return 1;
        }
    }

    std::unique_ptr<ornivo::cli::PruneRules> prune;
    if (args.GitIgnore || !args.Excludes.IsEmpty())
        prune = std::make_unique<ornivo::cli::PruneRules>(root, args.Excludes, args.GitIgnore);
    ornivo::cli::CliUi ui(args);
    ornivo::TBuildRun run(ui);
    SetWalkHooks(args, prune.get(), ui, run.Walker().Hooks);
    if (!records.empty() || page)
        run.Walker().Hooks.Record = [&records, &page](const ornivo::WalkRecord& r)
        {
            for (const auto& file : records)
                file->Write(r);
            if (page)
                page->Write(r);
        };
    // The record files and the page are finished before the listing is written: a failure
    // there (a full disk) leaves every output as it was.
    if (!records.empty() || page)
        run.BeforeWrite = [&records, &page, &ui]
        {
            QString why;
            const auto failed = [&ui, &why](const QString& path)
            {
                ui.reportError(QStringLiteral("failed to write %1 (%2); no output was changed")
                                   .arg(path, why));
                return false;
            };
            for (const auto& file : records)
                if (!file->Finish(&why))
                    return failed(file->Path());
            if (page && !page->Finish(&why))
                return failed(page->Path());
            return true;
        };
    // Put in place after the listing, under the same lock: runs sharing outputs never mix.
    // Only a rename is left to fail here; the listing is in place by now.
    for (const auto& file : records)
        if (file->Path() != QLatin1String("-"))
            run.OtherOutputs << file->Path();
    if (page && page->Path() != QLatin1String("-"))
        run.OtherOutputs << page->Path();
    if (!records.empty() || page)
        run.AfterWrite = [&records, &page, &ui]
        {
            if (ui.failed())
                return; // the record files and the page are dropped with the rest
            QString why;
            for (std::size_t i = 0; i <= records.size(); ++i)
            {
                const bool isPage = i == records.size();
                if (isPage ? !page || page->Commit(&why) : records[i]->Commit(&why))
                    continue;
                QStringList kept;
                for (std::size_t k = i; k < records.size(); ++k)
                    kept << records[k]->Path();
                if (page)
                    kept << page->Path();
                ui.reportError(QStringLiteral("failed to write %1 (%2); kept their old content: %3")
                                   .arg(kept.front(), why, kept.join(QLatin1String(", "))));
                return;
            }
        };
    run.Encoding = args.Utf8 ? ornivo::ResultsEncoding::Utf8 : ornivo::ResultsEncoding::Utf16Le;
    run.AppendKeepsEncoding = true; // an old file is never rewritten in another encoding
    static_assert(std::atomic<bool>::is_always_lock_free);
    g_run = &run;
    ornivo::platform::CatchFirstInterrupt(OnInterrupt);
    run.Run();
    g_run = nullptr;
    ui.reportReadErrors();
    if (prune)
        ReportUnreadableIgnoreFiles(*prune, args.Verbose);

    if (ui.failed())
        return 1; // the record files not yet in place are dropped with the rest
    return ui.stopped() ? 130 : 0;
}
