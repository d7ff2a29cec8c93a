// ornivo-list: the Build run from the command line.
#include "buildrun/BuildRun.h"
#include "cli/CliArgs.h"
#include "cli/CliUi.h"
#include "engine/filter/GitIgnore.h"
#include "output/RecordFile.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The walk's hooks for the flags that shape the walk itself; `ignore` is null without
// --gitignore.
void SetWalkHooks(const ornivo::cli::CliArgs& args, const ornivo::cli::GitIgnore* ignore,
                  ornivo::cli::CliUi& ui, ornivo::WalkHooks& hooks)
{
    hooks.ReadError = [&ui](const QString& folder, int error)
    { ui.noteReadError(folder, error, true); };
    hooks.FileError = [&ui](const QString& file, int error)
    { ui.noteReadError(file, error, false); };
    hooks.MaxDepth = args.MaxDepth;
    hooks.OneFileSystem = args.OneFileSystem;
    hooks.FollowLinks = args.FollowLinks;
    hooks.Filter = args.Filter;
    hooks.Order = args.Order;
    const ornivo::cli::ExcludeGlobs* globs = args.Excludes.IsEmpty() ? nullptr : &args.Excludes;
    if (globs || ignore)
    {
        QString root = ornivo::TrimText(args.Folder); // as the run takes it
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        hooks.Prune =
            [globs, ignore, root](const QString& parent, const QString& name, bool isFolder)
        {
            if (globs)
            {
                const QStringView below =
                    parent.startsWith(root) ? QStringView(parent).mid(root.size()) : QStringView();
                if (globs->Matches(below, name, isFolder))
                    return true;
            }
            return ignore && ignore->Ignored(parent, name, isFolder);
        };
    }
}

// With --verbose: the ignore files that could not be read and so counted as empty.
void ReportUnreadableIgnoreFiles(const ornivo::cli::GitIgnore& ignore)
{
    for (const auto& file : ignore.UnreadableFiles())
        std::fprintf(stderr, "ornivo-list: cannot read %s: %s (ignore file taken as empty)\n",
                     qPrintable(ornivo::platform::DisplayName(file.Path)),
                     std::strerror(file.Error));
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
    ornivo::platform::ReturnLargeFreedMemory();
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
    for (const auto& file : records)
    {
        if (!file->Open(&error))
        {
            std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
            return 1; // the files opened before are removed by their destructors
        }
    }

    std::unique_ptr<ornivo::cli::GitIgnore> ignore;
    if (args.GitIgnore)
        ignore = std::make_unique<ornivo::cli::GitIgnore>(root);
    ornivo::cli::CliUi ui(args);
    ornivo::TBuildRun run(ui);
    SetWalkHooks(args, ignore.get(), ui, run.Walker().Hooks);
    if (!records.empty())
        run.Walker().Hooks.Record = [&records](const ornivo::WalkRecord& r)
        {
            for (const auto& file : records)
                file->Write(r);
        };
    // The record files are finished before the listing is written: a failure there (a full
    // disk) leaves every output as it was.
    if (!records.empty())
        run.BeforeWrite = [&records, &ui]
        {
            QString why;
            for (const auto& file : records)
                if (!file->Finish(&why))
                {
                    ui.reportError(QStringLiteral("failed to write %1 (%2); no output was changed")
                                       .arg(file->Path(), why));
                    return false;
                }
            return true;
        };
    run.Encoding = args.Utf8 ? ornivo::ResultsEncoding::Utf8 : ornivo::ResultsEncoding::Utf16Le;
    run.AppendKeepsEncoding = args.EncodingGiven;
    static_assert(std::atomic<bool>::is_always_lock_free);
    g_run = &run;
    ornivo::platform::CatchFirstInterrupt(OnInterrupt);
    run.Run();
    g_run = nullptr;
    ui.reportReadErrors();
    if (ignore && args.Verbose)
        ReportUnreadableIgnoreFiles(*ignore);

    if (ui.failed())
        return 1; // the record files are dropped with the rest
    // Only a rename is left to fail here; the listing is in place by now.
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (!records[i]->Commit(&error))
        {
            QStringList kept;
            for (std::size_t k = i; k < records.size(); ++k)
                kept << records[k]->Path();
            std::fprintf(stderr,
                         "ornivo-list: failed to write %s (%s); kept their old content: %s\n",
                         qPrintable(records[i]->Path()), qPrintable(error),
                         qPrintable(kept.join(QLatin1String(", "))));
            return 1;
        }
    }
    return ui.stopped() ? 130 : 0;
}
