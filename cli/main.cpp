// ornivo-list: the Build run from the command line.
#include "base/ThreadPool.h"
#include "buildrun/BuildRun.h"
#include "cli/CliArgs.h"
#include "cli/CliUi.h"
#include "engine/filter/PruneRules.h"
#include "output/DigestedRecords.h"
#include "output/HtmlPage.h"
#include "output/RecordCompare.h"
#include "output/RecordFile.h"
#include "output/RecordReader.h"
#include "output/RecordsFileSystem.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/PathKind.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The walk's hooks for the flags that shape the walk itself; `prune` is null without
// --exclude and --gitignore.
void SetWalkHooks(const ornivo::cli::CliArgs& args,
                  std::shared_ptr<const ornivo::filter::PruneRules> prune, ornivo::cli::CliUi& ui,
                  ornivo::WalkHooks& hooks)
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
    hooks.Threads = args.Threads;
    hooks.Prune = std::move(prune);
}

// The ignore files over a size or line limit, always; with --verbose also those that could
// not be read and so counted as empty.
void ReportUnreadableIgnoreFiles(const ornivo::filter::PruneRules& prune, bool verbose)
{
    for (const auto& file : prune.UnreadableFiles())
    {
        const QString path = ornivo::platform::DisplayName(file.Path);
        if (file.Line != 0)
            std::fprintf(stderr,
                         "ornivo-list: %s: line %zu is longer than %zu bytes (line left out)\n",
                         qPrintable(path), file.Line, ornivo::filter::kMaxGlobBytes);
        else if (file.Error == EFBIG)
            std::fprintf(stderr,
                         "ornivo-list: %s is larger than %zu MiB (ignore file taken as empty)\n",
                         qPrintable(path), ornivo::filter::kMaxRulesFileBytes >> 20);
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

// What the record files say about this run.
ornivo::output::RecordHeader HeaderOf(const ornivo::cli::CliArgs& args, const QString& root,
                                      const QDateTime& time)
{
    static const char* const kDateKinds[] = {"creation", "access", "write"};
    const int kind = args.Options.DateKind;
    return {root, time, QStringLiteral(ORNIVO_VERSION),
            QLatin1String(kind >= 0 && kind < 3 ? kDateKinds[kind] : "write"), args.ListingFlags};
}

// --from: the records read, and the file system the walk lists them from.
struct FromRecords
{
    ornivo::output::RecordSet Set;
    std::unique_ptr<ornivo::output::RecordsFileSystem> Fs;
};

// The arguments as given, without --from and its file.
QStringList WithoutFrom(const QStringList& arguments)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
        {
            out += arguments.mid(i);
            break;
        }
        if (a == QLatin1String("--from"))
            ++i;
        else if (!a.startsWith(QLatin1String("--from=")))
            out << a;
    }
    return out;
}

// Reads the --from files and makes `args` those of the run that wrote it, with the flags given
// now applied over them; false with a one-line reason.
bool LoadFromRecords(std::unique_ptr<ornivo::cli::CliArgs>& args, FromRecords& from, QString* error)
{
    const QStringList files = args->From;
    std::vector<ornivo::output::RecordSet> sets(std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
    {
        if (!ornivo::output::ReadRecordFile(files[i], &sets[std::size_t(i)], error))
            return false;
        if (sets[std::size_t(i)].Stopped)
            std::fprintf(stderr,
                         "ornivo-list: note: %s holds the records of a stopped walk; the listing "
                         "shows what it walked\n",
                         qPrintable(ornivo::platform::DisplayName(files[i])));
    }
    // Several: one listing of them all, each file's tree a folder below the folder that holds
    // the (first) file, the catalog's folder.
    from.Set = sets.size() == 1
                   ? std::move(sets.front())
                   : ornivo::output::JoinRecordSets(std::move(sets), files,
                                                    QFileInfo(files.front()).absolutePath());
    // What shaped the walk itself is already in the records (and the ignore files are not
    // there to read again).
    const QStringList arguments = QCoreApplication::arguments();
    QStringList again{arguments.value(0)};
    for (const QString& flag : from.Set.Options)
        if (!flag.startsWith(QLatin1String("--exclude")) && flag != QLatin1String("--gitignore")
            && flag != QLatin1String("--one-file-system")
            && flag != QLatin1String("--follow-links"))
            again << flag;
    const QStringList now = WithoutFrom(arguments);
    again += now.mid(1);
    if (!again.contains(QLatin1String("--")))
        again << QStringLiteral("--");
    again << from.Set.Root;
    args = std::make_unique<ornivo::cli::CliArgs>();
    if (ornivo::cli::ParseCliArgs(again, args.get(), error) != ornivo::cli::ParseResult::Run)
        return false;
    args->From = files;
    from.Fs = std::make_unique<ornivo::output::RecordsFileSystem>(from.Set);
    return true;
}

// One side of --compare given to `sink`: a folder walked now (with the options the records
// of the other side were made with, so that like is compared with like; two folders with
// everything included), or a record file read as it comes.
bool ReadSide(const QString& path, const ornivo::output::RecordSet* other, bool hash,
              ornivo::output::RecordSet* header, const ornivo::output::RecordSink& sink,
              QString* error)
{
    if (QFileInfo(path).isDir())
    {
        if (!other)
            return ornivo::output::StreamFolderRecords(path, header, sink, error, nullptr, hash);
        ornivo::cli::CliArgs like;
        QStringList words{QCoreApplication::arguments().value(0)};
        words += other->Options;
        words << QStringLiteral("--") << path;
        if (ornivo::cli::ParseCliArgs(words, &like, error) != ornivo::cli::ParseResult::Run)
            return false;
        return ornivo::output::StreamFolderRecords(path, header, sink, error, &like.Options,
                                                   hash || like.Hash);
    }
    if (!ornivo::output::StreamRecordFile(path, header, sink, error))
        return false;
    if (header->Stopped)
        std::fprintf(stderr, "ornivo-list: note: %s holds the records of a stopped walk\n",
                     qPrintable(ornivo::platform::DisplayName(path)));
    return true;
}

// --compare OLD NEW: the differences on stdout (and as records with --json), counts on stderr.
// Exit status as diff's: 0 the same, 1 different, 2 trouble. The old side is held (compactly),
// the new one read against it.
int RunCompare(const ornivo::cli::CliArgs& args)
{
    using ornivo::output::Difference;
    ornivo::output::RecordSet before, after;
    QString error;
    ornivo::output::Comparison comparison;
    // A folder is walked as the record file on the other side was made.
    const bool oldIsFolder = QFileInfo(args.CompareOld).isDir();
    const bool newIsFolder = QFileInfo(args.Folder).isDir();
    ornivo::output::RecordSet newHeader;
    const bool ok = (!oldIsFolder || newIsFolder
                     || ornivo::output::ReadRecordHeader(args.Folder, &newHeader, &error))
                    && ReadSide(args.CompareOld, oldIsFolder && !newIsFolder ? &newHeader : nullptr,
                                args.Hash, &before, comparison.OldSink(), &error)
                    && ReadSide(args.Folder, newIsFolder && !oldIsFolder ? &before : nullptr,
                                args.Hash, &after, comparison.NewSink(), &error);
    if (!ok)
    {
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 2;
    }
    const std::vector<Difference> diffs = comparison.Finish();
    QByteArray text, json;
    int counts[4] = {};
    for (const Difference& d : diffs)
    {
        ++counts[d.What];
        text += ornivo::output::DifferenceLine(d).toUtf8() + '\n';
        static const char* const kNames[] = {"added", "removed", "modified", "moved"};
        QJsonObject o{{"change", QLatin1String(kNames[d.What])}, {"path", d.Path}};
        if (d.What == Difference::Moved)
            o.insert(QStringLiteral("from"), d.From);
        if (d.Folder)
            o.insert(QStringLiteral("folder"), true);
        if (d.Whole)
        {
            o.insert(QStringLiteral("folders"), qint64(d.Folders));
            o.insert(QStringLiteral("files"), qint64(d.Files));
        }
        json += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }
    if (!args.Json.isEmpty())
    {
        ornivo::platform::AtomicFile file(args.Json);
        ornivo::FileError why;
        if (!file.Open(&why) || file.Device().write(json) != json.size() || !file.Commit(&why))
        {
            if (why.Reason.isEmpty())
                why.Reason = file.Device().errorString();
            std::fprintf(stderr, "ornivo-list: cannot write %s: %s\n",
                         qPrintable(ornivo::platform::DisplayName(args.Json)),
                         qPrintable(why.Reason));
            return 2;
        }
    }
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "ornivo-list: %d added, %d removed, %d modified, %d moved\n", counts[0],
                 counts[1], counts[2], counts[3]);
    return diffs.empty() ? 0 : 1;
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

    auto parsed = std::make_unique<ornivo::cli::CliArgs>();
    QString error;
    // Decoded as names are, so a folder whose name is not valid UTF-8 keeps its bytes (the
    // application's own list would have replaced them).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << ornivo::platform::DecodeName(argv[i], std::strlen(argv[i]));
    switch (ornivo::cli::ParseCliArgs(arguments, parsed.get(), &error))
    {
    case ornivo::cli::ParseResult::Exit:
        return 0;
    case ornivo::cli::ParseResult::Error:
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 1;
    case ornivo::cli::ParseResult::Run:
        break;
    }
    if (!parsed->CompareOld.isEmpty())
        return RunCompare(*parsed);
    if (parsed->Hash && parsed->Json.isEmpty())
    {
        std::fprintf(stderr, "ornivo-list: --hash needs --json FILE (the digests go into the "
                             "records)\n");
        return 1;
    }
    FromRecords from;
    if (!parsed->From.isEmpty() && !LoadFromRecords(parsed, from, &error))
    {
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 1;
    }
    const ornivo::cli::CliArgs& args = *parsed;
    // The pool's one cap takes in the requests asked for and a thread per core beside them.
    using ornivo::ThreadPool;
    if (args.Threads > 0)
        ThreadPool::Shared().SetCap(
            std::max(ThreadPool::DefaultCap(), 2 * args.Threads + ThreadPool::Cores()));

    // The record files are opened before anything is written: a bad path writes nothing.
    using ornivo::output::RecordFile;
    std::vector<std::unique_ptr<RecordFile>> records;
    const QString root = ornivo::TrimText(args.Folder);
    // One time for the listing's header and the records' header.
    const QDateTime started = from.Fs ? from.Set.Time : QDateTime::currentDateTime();
    const ornivo::output::RecordHeader header = HeaderOf(args, root, started);
    if (!args.Json.isEmpty())
        records.push_back(std::make_unique<RecordFile>(
            args.Json, args.JsonLines ? RecordFile::Format::JsonLines : RecordFile::Format::Json,
            header));
    if (!args.Csv.isEmpty())
        records.push_back(std::make_unique<RecordFile>(args.Csv, RecordFile::Format::Csv, header));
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

    std::shared_ptr<const ornivo::filter::PruneRules> prune;
    if (args.GitIgnore || !args.Excludes.IsEmpty())
        prune =
            std::make_shared<const ornivo::filter::PruneRules>(root, args.Excludes, args.GitIgnore);
    ornivo::cli::CliUi ui(args);
    ornivo::TBuildRun run(ui);
    if (from.Fs)
        run.ListFrom(*from.Fs);
    SetWalkHooks(args, prune, ui, run.Walker().Hooks);
    if (!records.empty() || page)
        run.Walker().Hooks.Record = [&records, &page](const ornivo::WalkRecord& r)
        {
            for (const auto& file : records)
                file->Write(r);
            if (page)
                page->Write(r);
        };
    // --hash: the records wait for their files' digests, read beside the walk.
    const std::unique_ptr<ornivo::output::DigestedRecords> digests =
        args.Hash && !records.empty() ? ornivo::output::DigestedRecords::Between(
            run.WalkedFileSystem(), run.Walker().Hooks.Record)
                                      : nullptr;
    // The record files and the page are finished before the listing is written: a failure
    // there (a full disk) leaves every output as it was.
    run.HeaderClock = [started] { return started; };
    if (!records.empty() || page)
        run.BeforeWrite = [&records, &page, &ui, &run, &digests]
        {
            if (digests)
                digests->Finish(run.StopRequested.load());
            QString why;
            const auto failed = [&ui, &why](const QString& path)
            {
                ui.reportError(QStringLiteral("failed to write %1 (%2); no output was changed")
                                   .arg(path, why));
                return false;
            };
            for (const auto& file : records)
                if (!file->Finish(&why, run.StopRequested.load()))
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
