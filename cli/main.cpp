// ornivo-list: the Build run from the command line.
#include "buildrun/BuildRun.h"
#include "cli/CliArgs.h"
#include "cli/CliUi.h"
#include "engine/filter/GitIgnore.h"
#include "output/RecordCompare.h"
#include "output/RecordFile.h"
#include "output/RecordReader.h"
#include "output/RecordsFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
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

// What the record files say about this run.
ornivo::cli::RecordHeader HeaderOf(const ornivo::cli::CliArgs& args, const QString& root,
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
    ornivo::cli::RecordSet Set;
    std::unique_ptr<ornivo::cli::RecordsFileSystem> Fs;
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

// Reads the --from file and makes `args` those of the run that wrote it, with the flags given
// now applied over them; false with a one-line reason.
bool LoadFromRecords(std::unique_ptr<ornivo::cli::CliArgs>& args, FromRecords& from, QString* error)
{
    const QString file = args->From.value(0);
    if (args->From.size() > 1)
    {
        *error = QStringLiteral("--from takes one record file");
        return false;
    }
    if (!ornivo::cli::ReadRecordFile(file, &from.Set, error))
        return false;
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
    args->From = QStringList{file};
    from.Fs = std::make_unique<ornivo::cli::RecordsFileSystem>(from.Set);
    if (from.Set.Stopped)
        std::fprintf(stderr,
                     "ornivo-list: note: %s holds the records of a stopped walk; the listing "
                     "shows what it walked\n",
                     qPrintable(ornivo::platform::DisplayName(file)));
    return true;
}

// One side of --compare: a folder walked now (with the options the records of the other side
// were made with, so that like is compared with like), or a record file.
bool ReadSide(const QString& path, const ornivo::cli::RecordSet* other, ornivo::cli::RecordSet* set,
              QString* error)
{
    if (QFileInfo(path).isDir())
    {
        if (!other || other->Version == 0)
            return ornivo::cli::RecordsOfFolder(path, set, error);
        ornivo::cli::CliArgs like;
        QStringList words{QCoreApplication::arguments().value(0)};
        words += other->Options;
        words << QStringLiteral("--") << path;
        if (ornivo::cli::ParseCliArgs(words, &like, error) != ornivo::cli::ParseResult::Run)
            return false;
        return ornivo::cli::RecordsOfFolder(path, set, error, &like.Options);
    }
    if (!ornivo::cli::ReadRecordFile(path, set, error))
        return false;
    if (set->Stopped)
        std::fprintf(stderr, "ornivo-list: note: %s holds the records of a stopped walk\n",
                     qPrintable(ornivo::platform::DisplayName(path)));
    return true;
}

// --compare OLD NEW: the differences on stdout (and as records with --json), counts on stderr.
// Exit status as diff's: 0 the same, 1 different, 2 trouble.
int RunCompare(const ornivo::cli::CliArgs& args)
{
    using ornivo::cli::Difference;
    ornivo::cli::RecordSet before, after;
    QString error;
    // Record files first: a folder on the other side is walked as they were made.
    const bool oldIsFolder = QFileInfo(args.CompareOld).isDir();
    if (oldIsFolder ? !ReadSide(args.Folder, nullptr, &after, &error)
                          || !ReadSide(args.CompareOld, &after, &before, &error)
                    : !ReadSide(args.CompareOld, nullptr, &before, &error)
                          || !ReadSide(args.Folder, &before, &after, &error))
    {
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 2;
    }
    const std::vector<Difference> diffs = ornivo::cli::CompareRecords(before, after);
    QByteArray text, json;
    int counts[4] = {};
    for (const Difference& d : diffs)
    {
        ++counts[d.What];
        text += ornivo::cli::DifferenceLine(d).toUtf8() + '\n';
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
        QSaveFile file(args.Json);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        {
            std::fprintf(stderr, "ornivo-list: cannot write %s: %s\n",
                         qPrintable(ornivo::platform::DisplayName(args.Json)),
                         qPrintable(file.errorString()));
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
    ornivo::platform::ReturnLargeFreedMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ornivo-list"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORNIVO_VERSION));

    auto parsed = std::make_unique<ornivo::cli::CliArgs>();
    QString error;
    switch (ornivo::cli::ParseCliArgs(QCoreApplication::arguments(), parsed.get(), &error))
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
    FromRecords from;
    if (!parsed->From.isEmpty() && !LoadFromRecords(parsed, from, &error))
    {
        std::fprintf(stderr, "ornivo-list: %s\n", qPrintable(error));
        return 1;
    }
    const ornivo::cli::CliArgs& args = *parsed;

    // The record files are opened before anything is written: a bad path writes nothing.
    using ornivo::cli::RecordFile;
    std::vector<std::unique_ptr<RecordFile>> records;
    const QString root = ornivo::TrimText(args.Folder);
    // One time for the listing's header and the records' header.
    const QDateTime started = from.Fs ? from.Set.Time : QDateTime::currentDateTime();
    const ornivo::cli::RecordHeader header = HeaderOf(args, root, started);
    if (!args.Json.isEmpty())
        records.push_back(std::make_unique<RecordFile>(
            args.Json, args.JsonLines ? RecordFile::Format::JsonLines : RecordFile::Format::Json,
            header));
    if (!args.Csv.isEmpty())
        records.push_back(std::make_unique<RecordFile>(args.Csv, RecordFile::Format::Csv, header));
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
    if (from.Fs)
        run.ListFrom(*from.Fs);
    SetWalkHooks(args, ignore.get(), ui, run.Walker().Hooks);
    if (!records.empty())
        run.Walker().Hooks.Record = [&records](const ornivo::WalkRecord& r)
        {
            for (const auto& file : records)
                file->Write(r);
        };
    // The record files are finished before the listing is written: a failure there (a full
    // disk) leaves every output as it was.
    run.HeaderClock = [started] { return started; };
    if (!records.empty())
        run.BeforeWrite = [&records, &ui, &run]
        {
            QString why;
            for (const auto& file : records)
                if (!file->Finish(&why, run.StopRequested.load()))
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
