/*
 * Turns the command line into one CliArgs for the run, or into a single line saying why it can't.
 * The arguments are first rewritten so that --date carries a value, then read by
 * QCommandLineParser, and then checked group by group, each group storing its values as it goes.
 * The first check that fails sets the error text and ends the parse, so the arguments are complete
 * only when the result is Run. Exclude rules, size and date bounds and sort order have helpers of
 * their own, and the checks between outputs come last because they need the final file names.
 */
#include "cli/CliArgs.h"

#include "platform/FileSystem.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace ornivo::cli
{

namespace
{

// The most requests in flight --threads asks for: far past any server's own workers.
constexpr int kMaxThreads = 256;

// Converted with QString::fromLatin1 when the parser is set up, so this text has to stay within
// Latin-1. The option groups it names follow the order of the addOptions calls further down;
// moving an option there can make this paragraph untrue.
constexpr const char* kDescription =
    "Lists the contents of FOLDER as a text tree.\n"
    "Without -o the listing is written to standard output as UTF-8. With -o FILE it is written\n"
    "to FILE as UTF-16LE with a byte-order mark and CR LF line ends; the file is replaced\n"
    "atomically, so a failed write leaves an older FILE untouched. A FILE without a folder\n"
    "part is taken in the current directory; any extension is accepted.\n"
    "Ctrl-C stops the walk: the partial listing is written, ending in the STOPPED line.\n"
    "\n"
    "The options come in three groups, in this order: the window's options (--date to\n"
    "--include-hidden), listing control (--exclude to --natural), and other outputs\n"
    "(--output to --progress).\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (one line on standard error), 130 stopped by\n"
    "Ctrl-C (the partial listing was written).";

// The option texts spell out 4096 bytes and 8 MiB as plain words (8 << 20 is 8388608 bytes).
// Changing either constant stops the build here until the texts of --exclude, --exclude-from and
// --gitignore are brought along.
static_assert(filter::kMaxGlobBytes == 4096 && filter::kMaxRulesFileBytes == std::size_t(8) << 20,
              "the help text names these limits");

// A glob as a message shows it: cut to a few dozen characters, control characters made
// visible, so a long or odd glob still gives one short line.
QString Quoted(const QByteArray& glob)
{
    // Counted in bytes of the glob, not in characters: the cut is made before decoding, so a glob
    // of 60 bytes is shown whole and one of 61 loses its last byte and gains an ellipsis. A
    // multi-byte character split by the cut decodes to a replacement character, which matters
    // little as the text is only for a message.
    constexpr qsizetype kShown = 60;
    QString text = QString::fromUtf8(glob.left(kShown));
    if (glob.size() > kShown)
        text += QChar(0x2026);
    // The quotes are put on after DisplayName, so only the glob itself goes through it.
    return QLatin1Char('"') + platform::DisplayName(text) + QLatin1Char('"');
}

// An --exclude GLOB is one line of an ignore file at the top of FOLDER, after all others.
bool AddExclude(filter::IgnoreRules& rules, const QByteArray& glob, const QString& where,
                QString* error)
{
    // The length is passed explicitly, so the view covers the whole glob and doesn't depend on a
    // terminating zero. Each outcome other than Added and a blank line of a file leaves its
    // message in `error` and returns false.
    switch (rules.AddLine(std::string_view(glob.constData(), std::size_t(glob.size()))))
    {
    case filter::IgnoreRules::Line::Added:
        return true;
    case filter::IgnoreRules::Line::TooLong:
        *error = QStringLiteral("--exclude glob longer than %1 bytes: %2%3")
                     .arg(filter::kMaxGlobBytes)
                     .arg(Quoted(glob), where);
        return false;
    case filter::IgnoreRules::Line::Blank:
        // `where` doubles as the sign of the source: AddExcludeFile passes " (line N of FILE)",
        // the command line passes an empty string. An empty or comment line is normal in a file,
        // but as an --exclude value it would silently exclude nothing, so there it is refused,
        // with a hint when the glob starts with #.
        if (!where.isEmpty())
            return true; // a blank line or a comment in the file
        *error =
            QStringLiteral("malformed --exclude glob: %1%2")
                .arg(Quoted(glob), glob.trimmed().startsWith('#')
                                       ? QStringLiteral(" (# begins a comment; write \\# for a #)")
                                       : QString());
        return false;
    // Leaves the switch for the general message below, which returns false like the other
    // refusals.
    case filter::IgnoreRules::Line::Malformed:
        break;
    }
    *error = QStringLiteral("malformed --exclude glob: %1%2").arg(Quoted(glob), where);
    return false;
}

// One glob a line, read up to the size limit (a device or a pipe that never ends is refused
// once past it).
bool AddExcludeFile(filter::IgnoreRules& rules, const QString& path, QString* error)
{
    // Only for messages; the file is opened by the path as it was given.
    const QString shown = platform::DisplayName(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QStringLiteral("cannot read the --exclude-from file %1: %2")
                     .arg(shown, file.errorString());
        return false;
    }
    // Asks for one byte more than allowed, 8388609 in all. Getting that extra byte proves the file
    // is too large without asking for its size, which a pipe or a device can't tell; a file of
    // exactly 8388608 bytes still passes.
    QByteArray text = file.read(qint64(filter::kMaxRulesFileBytes) + 1);
    if (text.size() > qsizetype(filter::kMaxRulesFileBytes))
    {
        *error = QStringLiteral("the --exclude-from file %1 is larger than %2 MiB")
                     .arg(shown)
                     .arg(filter::kMaxRulesFileBytes >> 20);
        return false;
    }
    // A read that fails part way returns the bytes it got so far, which look like a shorter file.
    // Without this check the run would go on with only some of the globs and list entries the user
    // wanted left out.
    if (file.error() != QFileDevice::NoError)
    {
        *error = QStringLiteral("cannot read the --exclude-from file %1: %2")
                     .arg(shown, file.errorString());
        return false;
    }
    // A UTF-8 byte-order mark would otherwise become part of the first glob, which would then
    // match nothing, or hide the # of a comment on the first line.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    qsizetype at = 0;
    // `at` is the start of the current line and `number` its 1-based number for messages. The loop
    // ends when `at` reaches the end of the text, so a final line break adds no further empty
    // line: "a\nb\n" gives the lines "a" and "b", with `at` going 0, 2, 4. An empty file gives no
    // lines and is no error.
    for (int number = 1; at < text.size(); ++number)
    {
        qsizetype end = text.indexOf('\n', at);
        // The last line may lack its line break; it then runs to the end of the text, and `at`
        // ends up one past the size, which stops the loop.
        if (end < 0)
            end = text.size();
        const QString where = QStringLiteral(" (line %1 of %2)").arg(number).arg(shown);
        // The first refused line ends the reading. Rules added from earlier lines stay in `rules`,
        // which does no harm because the caller then gives up the whole parse.
        if (!AddExclude(rules, text.mid(at, end - at), where, error))
            return false;
        at = end + 1;
    }
    return true;
}

// One option without a value that does nothing but set one bool of TBuildOptions. Such an option
// needs only a row in kFlags: registering it, applying it and recording it for the listing all
// loop over that table.
struct Flag
{
    const char* name;
    const char* help;
    // A pointer to the member, so one loop can write any of these fields with `o.*f.field`.
    bool TBuildOptions::*field;
    // False for options worded against their field: --include-hidden has to clear SkipHidden, and
    // --no-subfolders has to clear IncludeSubfolders.
    bool value; // what the flag sets the field to
};

// The order of the rows is the order of these options in the help text and in the recorded listing
// flags. A row added here is also recorded by ListingFlagsOf unless it is left out there by its
// field, as AppendResults is.
const Flag kFlags[] = {
    {"no-subfolders", "List the folder's own entries only.", &TBuildOptions::IncludeSubfolders,
     false},
    {"only-folders", "List folder names only.", &TBuildOptions::OnlyFolderNames, true},
    {"size", "Show file sizes.", &TBuildOptions::ShowSize, true},
    {"folder-info", "Show subfolder and file counts and totals on folder lines.",
     &TBuildOptions::FolderInfo, true},
    {"append", "Add to an existing output file instead of replacing it.",
     &TBuildOptions::AppendResults, true},
    {"video", "Want video and audio files.", &TBuildOptions::MediaFiles, true},
    {"image", "Want image files.", &TBuildOptions::ImageFiles, true},
    {"document", "Want document files.", &TBuildOptions::DocumentFiles, true},
    {"program", "Want program and archive files.", &TBuildOptions::ProgramFiles, true},
    {"whole-word", "File-name patterns match whole words.", &TBuildOptions::WholeWord, true},
    {"case-sensitive", "File-name patterns respect letter case.", &TBuildOptions::CaseSensitive,
     true},
    {"web-folders", "Treat NAME_files and NAME.files folders as web-page folders.",
     &TBuildOptions::IncludeWebFolders, true},
    {"skip-empty", "Leave out folders without wanted files.", &TBuildOptions::SkipEmptyFolders,
     true},
    {"skip-readonly", "Leave out entries without owner write permission.",
     &TBuildOptions::SkipReadOnly, true},
    {"include-system", "Include FIFOs, sockets and devices.", &TBuildOptions::SkipSystem, false},
    {"include-hidden", "Include names beginning with a dot.", &TBuildOptions::SkipHidden, false},
};

// The kinds by their names and by the names of the record fields that hold them.
int DateKindOf(const QString& value)
{
    // The numbers 0, 1 and 2 are stored as they are in TBuildOptions::DateKind, so they can't be
    // renumbered here alone. The comparison is exact: "Access" is not a kind and gives -1.
    if (value == QLatin1String("creation") || value == QLatin1String("created"))
        return 0;
    if (value == QLatin1String("access") || value == QLatin1String("accessed"))
        return 1;
    if (value == QLatin1String("write") || value == QLatin1String("modified"))
        return 2;
    return -1;
}

// Shared by two refusals: an unknown kind attached as "--date=changed", and a stray word after a
// bare --date that turns up as a surplus FOLDER.
QString DateKindProblem(const QString& value)
{
    return QStringLiteral("--date takes creation, access or write (or created, accessed, "
                          "modified), not \"%1\"")
        .arg(value);
}

int MarkOf(const QString& value)
{
    // The position in this array is the value stored in FolderMark, from 0 for square to 3 for
    // none, so the order matters. The loop bound of 4 has to follow the array when a name is
    // added.
    static const char* const names[] = {"square", "angle", "curly", "none"};
    for (int i = 0; i < 4; ++i)
        if (value == QLatin1String(names[i]))
            return i;
    return -1;
}

// The date kind may be attached ("--date=access") or follow as the next word ("--date access"),
// as the help shows it; "--date" followed by anything else means the last write time and
// leaves that word to the folder. Nothing after "--" is an option. `dateWord`: the word that
// followed a bare "--date" and was left, for a message when it was meant as a kind.
QStringList NormaliseOptionalValues(const QStringList& arguments, QString* dateWord)
{
    // QCommandLineParser has no options with an optional value: --date is declared with one and
    // would swallow whatever word comes next, the folder included. Rewriting each bare --date into
    // the attached form before parsing avoids that.
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i)
    {
        const QString& a = arguments.at(i);
        // The marker and everything after it are copied unchanged, so a folder that is really
        // called "--date" can be given after "--".
        if (a == QLatin1String("--"))
        {
            out += arguments.mid(i);
            break;
        }
        // Only the bare word is rewritten. "--date=access" already carries its value and passes
        // through, and a wrong attached kind is left for the check after parsing.
        if (a != QLatin1String("--date"))
        {
            out << a;
            continue;
        }
        // The increment takes the kind along with the option, so it isn't seen again as a folder.
        // "--date access DIR" becomes "--date=access DIR", while "--date DIR" becomes
        // "--date=write DIR" with DIR kept as `dateWord`. A folder named "access" right after
        // --date is therefore read as the kind; "./access" is not.
        if (i + 1 < arguments.size() && DateKindOf(arguments.at(i + 1)) >= 0)
            out << QStringLiteral("--date=") + arguments.at(++i);
        else
        {
            out << QStringLiteral("--date=write");
            // With several bare --date options the last word left over is the one kept. It stays
            // empty when --date is the last argument.
            if (i + 1 < arguments.size())
                *dateWord = arguments.at(i + 1);
        }
    }
    return out;
}

// Where a file name leads, so that two spellings of one file compare equal: the folder with
// its links, "." and ".." resolved, and a last part that is a link (even to a file not made
// yet) replaced by its target.
QString ResolvedPath(const QString& path)
{
    // Made absolute first, so that "list.txt" and "./list.txt" start from the same folder.
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // Follows the last part of the path link by link. The limit of 40 steps ends a ring of links,
    // which would otherwise keep this loop going for ever. canonicalFilePath can't do this job on
    // the whole path, as it returns an empty string when the final file doesn't exist yet.
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    // Resolves the links in the folder part. The result is empty when the folder doesn't exist;
    // the absolute path then stands in, so two spellings can still be compared as text.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // cleanPath also removes the doubled slash that appears when the folder is the root: "/" + "/"
    // + "a" becomes "/a".
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/')
                           + info.fileName());
}

// The flags that were given and shape the listing, one word each ("--date=write").
QStringList ListingFlagsOf(const QCommandLineParser& parser)
{
    // These words go into CliArgs::ListingFlags. --append is passed over because it says how the
    // output file is written, not what the listing holds. Values are taken from the parser, so
    // --date appears with the kind that NormaliseOptionalValues gave it.
    QStringList out;
    for (const Flag& f : kFlags)
        if (f.field != &TBuildOptions::AppendResults && parser.isSet(QString::fromLatin1(f.name)))
            out << QStringLiteral("--") + QLatin1String(f.name);
    // The size and date bounds are not kept: the records hold only what passed them, and a
    // bound such as "7d" would mean another time when the records are read back.
    for (const char* name : {"date", "types", "name", "mark", "max-depth", "sort"})
        if (parser.isSet(QLatin1String(name)))
            out << QStringLiteral("--%1=%2").arg(QLatin1String(name),
                                                 parser.value(QLatin1String(name)));
    // Both options can be repeated, so each value becomes a word of its own. Within one option the
    // order given is kept, which matters because a later ignore rule can override an earlier one.
    for (const char* name : {"exclude", "exclude-from"})
        for (const QString& value : parser.values(QLatin1String(name)))
            out << QStringLiteral("--%1=%2").arg(QLatin1String(name), value);
    for (const char* name :
         {"gitignore", "one-file-system", "follow-links", "reverse", "natural", "hash"})
        if (parser.isSet(QLatin1String(name)))
            out << QStringLiteral("--") + QLatin1String(name);
    return out;
}

// Size and date bounds, sort order: their options, and reading them into the arguments.
struct FilterSortOptions
{
    // The option objects are members so that All, which registers them, and Read, which looks them
    // up, use the same definitions and names.
    QCommandLineOption MinSize{
        QStringLiteral("min-size"),
        QStringLiteral("List only files of at least SIZE bytes, e.g. --min-size 10M. K, M, G, T "
                       "(or KiB, MiB, GiB, TiB) are powers of 1024, as du counts and as the "
                       "listing shows sizes: 10M is 10485760 bytes. Folders are still listed "
                       "(--skip-empty leaves out those left without files) and their totals "
                       "still count every file."),
        QStringLiteral("SIZE")};
    QCommandLineOption MaxSize{
        QStringLiteral("max-size"),
        QStringLiteral("List only files of at most SIZE bytes, e.g. --max-size 4KiB."),
        QStringLiteral("SIZE")};
    QCommandLineOption Newer{
        QStringLiteral("newer"),
        QStringLiteral("List only files whose time (the --date kind, else the last write) is "
                       "WHEN or later: a date or date and time in local time (2024-03-01, "
                       "\"2024-03-01 14:30\") or a time back from now (30min, 12h, 7d, 2w), "
                       "e.g. --newer 7d."),
        QStringLiteral("WHEN")};
    QCommandLineOption Older{
        QStringLiteral("older"),
        QStringLiteral("List only files whose time is before WHEN, e.g. --older 2024-01-01."),
        QStringLiteral("WHEN")};
    QCommandLineOption Sort{
        QStringLiteral("sort"),
        QStringLiteral("Order each folder's subfolders and files by name (the default), size "
                       "(largest first; folders by their totals), date (newest first, by the "
                       "--date kind) or extension; ties go by name. E.g. --sort size."),
        QStringLiteral("name|size|date|extension")};
    QCommandLineOption Reverse{QStringLiteral("reverse"),
                               QStringLiteral("Turn the order round, e.g. --sort size --reverse "
                                              "for the smallest first.")};
    QCommandLineOption Natural{
        QStringLiteral("natural"),
        QStringLiteral("Compare numbers in names by value: file2 before file10.")};

    // The order here is the order in the help text: bounds first, then sorting, ending with
    // --natural as the description says.
    QList<QCommandLineOption> All() const
    {
        return {MinSize, MaxSize, Newer, Older, Sort, Reverse, Natural};
    }

    // Fills Filter and Order of the arguments. Bounds that weren't given keep the values
    // EntryFilter starts with, and those take part in the range checks below. On false, `error`
    // holds the message and the fields may be partly filled.
    bool Read(const QCommandLineParser& parser, CliArgs* args, QString* error) const
    {
        EntryFilter& f = args->Filter;
        // True means "nothing wrong", which includes an option that wasn't given; `bytes` is then
        // left alone.
        const auto size = [&](const QCommandLineOption& option, std::uint64_t* bytes)
        {
            if (!parser.isSet(option) || ParseSizeText(parser.value(option), bytes, error))
                return true;
            // ParseSizeText doesn't know which option it reads for, so the name is put in front of
            // its message here: "--min-size " and then the reason.
            error->prepend(QStringLiteral("--") + option.names().first() + QLatin1Char(' '));
            return false;
        };
        // Taken once, so that --newer and --older count back from the same moment. With two
        // readings of the clock, "--newer 7d --older 7d" could come out as a tiny valid range
        // instead of an empty one.
        const platform::FileTime now = FileTimeNow();
        const auto when = [&](const QCommandLineOption& option, platform::FileTime* time)
        {
            if (!parser.isSet(option) || ParseWhenText(parser.value(option), now, time, error))
                return true;
            error->prepend(QStringLiteral("--") + option.names().first() + QLatin1Char(' '));
            return false;
        };
        // Stops at the first bound that can't be read, so the message belongs to that option and
        // no later one overwrites it.
        if (!size(MinSize, &f.MinSize) || !size(MaxSize, &f.MaxSize) || !when(Newer, &f.Newer)
            || !when(Older, &f.Older))
            return false;
        // Both size bounds are inclusive, so equal values are allowed and list files of exactly
        // that size.
        if (f.MinSize > f.MaxSize)
        {
            *error =
                QStringLiteral("--min-size is larger than --max-size: no file could be listed");
            return false;
        }
        // Unlike the sizes, equal times are refused: --newer includes its moment and --older
        // excludes it, so the range from T to T holds nothing.
        if (f.Newer >= f.Older)
        {
            *error = QStringLiteral("--newer is not before --older: no file could be listed");
            return false;
        }
        if (parser.isSet(Sort))
        {
            // The index in this array is cast to ListOrder::Key below, so the names have to stand
            // in the order of that enumeration. For "date" the pointer difference is 2, giving
            // Key(2).
            static const char* const keys[] = {"name", "size", "date", "extension"};
            const QString value = parser.value(Sort);
            const auto* key =
                std::find_if(std::begin(keys), std::end(keys),
                             [&](const char* k) { return value == QLatin1String(k); });
            if (key == std::end(keys))
            {
                *error = QStringLiteral("--sort takes name, size, date or extension");
                return false;
            }
            args->Order.By = ListOrder::Key(key - std::begin(keys));
        }
        // Set whether or not --sort was given, so --reverse alone turns round the default order.
        args->Order.Reverse = parser.isSet(Reverse);
        args->Order.Natural = parser.isSet(Natural);
        return true;
    }
};

} // namespace

namespace
{

// Registers the options, parses, and then checks in a fixed order; several steps rely on an
// earlier one having passed. Error always comes with a message in `error`, which may still hold
// raw typed text, as ParseCliArgs cleans it for display afterwards. Fields of `args` are written
// along the way, so after Error some are set and others are not.
ParseResult ParseCliArgsAsGiven(const QStringList& arguments, CliArgs* args, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Our own help option: Qt's also lists --help-all (Qt's own options), which a parser that
    // only parses never acts on.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    // Only declares the option. The parser is used through parse(), which neither prints nor
    // exits, so --version and --help are both acted on by hand below.
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the listing to FILE (\"-\": standard "
                                                   "output)."),
                                    QStringLiteral("FILE"));
    // Declared with a value, which makes the parser insist on one. A bare --date gets here only
    // after NormaliseOptionalValues has attached "write" or the kind that followed it.
    const QCommandLineOption date(
        QStringLiteral("date"),
        QStringLiteral("Show dates: creation, access or write (the default when --date is not\n"
                       "followed by one of them); created, accessed and modified, as the\n"
                       "records name them, mean the same."),
        QStringLiteral("creation|access|write"));
    const QCommandLineOption types(QStringLiteral("types"),
                                   QStringLiteral("Want these extensions, e.g. \"txt;log\"."),
                                   QStringLiteral("LIST"));
    const QCommandLineOption names(QStringLiteral("name"),
                                   QStringLiteral("Want files matching these name patterns."),
                                   QStringLiteral("LIST"));
    const QCommandLineOption mark(QStringLiteral("mark"),
                                  QStringLiteral("Folder name brackets (default square)."),
                                  QStringLiteral("square|angle|curly|none"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Replace an existing output file."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Write even when less than 1 MiB is free."));
    const QCommandLineOption exclude(
        QStringLiteral("exclude"),
        QStringLiteral("Leave out entries matching GLOB (repeatable): a matching folder is not "
                       "read, counted or walked, unlike --include-hidden and the other attribute "
                       "options, which walk a folder unlisted. GLOB is read as a line of a "
                       ".gitignore file at the top of FOLDER that comes after all others: with a "
                       "\"/\" at its start or middle it is matched against the path below "
                       "FOLDER, else against the name at any depth; a trailing \"/\" matches "
                       "folders only; \"*\", \"?\" and [...] never match \"/\"; \"**\" "
                       "between slashes matches any number of folders (a/**/b: a/b, a/x/y/b); "
                       "\\ makes the next character literal (a\\*b: the name a*b); a leading "
                       "\"!\" keeps what an ignore file leaves out. At most 4096 bytes."),
        QStringLiteral("GLOB"));
    const QCommandLineOption excludeFrom(
        QStringLiteral("exclude-from"),
        QStringLiteral("Read --exclude globs from FILE, one a line; lines beginning with # are "
                       "comments. At most 8 MiB, each line at most 4096 bytes."),
        QStringLiteral("FILE"));
    const QCommandLineOption gitIgnore(
        QStringLiteral("gitignore"),
        QStringLiteral("Leave out, like --exclude, what git ignores: .gitignore files at every "
                       "level and .git/info/exclude, with git's rules (nested files override, "
                       "\"!\" re-includes, but not below a left-out folder), and .git itself. "
                       "These count only inside a git work tree (FOLDER or a folder above it "
                       "holds .git; the files between its top and FOLDER count too); a folder "
                       "below holding its own .git follows only its own files. .ignore files "
                       "(same rules, winning over a .gitignore beside them) count everywhere. "
                       "core.excludesFile is not read. An ignore file over 8 MiB is taken as "
                       "empty, a line over 4096 bytes is left out; either is told."));
    const QCommandLineOption maxDepth(
        QStringLiteral("max-depth"),
        QStringLiteral("List folders at most N levels below FOLDER (0: its own files only). "
                       "Deeper folders are still read for the totals of --folder-info, and not "
                       "at all without it."),
        QStringLiteral("N"));
    const QCommandLineOption oneFileSystem(
        QStringLiteral("one-file-system"),
        QStringLiteral("Do not enter folders on another file system (device) than FOLDER: such "
                       "a folder, a mount point, is listed as an empty folder."));
    const QCommandLineOption followLinks(
        QStringLiteral("follow-links"),
        QStringLiteral("Walk symbolic links to folders as the folders they lead to (their "
                       "contents, times and totals). Each folder is entered once: a further "
                       "link to it, or one back to a folder it lies in, is listed but not "
                       "entered. Links to files, and links that lead nowhere, stay file entries "
                       "with their own size and times."));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Keep N requests to the file system in flight (1 to 256). Without it: "
                       "one per core (at most 4) on a local disk, 64 on a network share or a "
                       "file system in user space (nfs, cifs/smb, 9p, ceph, fuse: sshfs, ...), "
                       "where each request waits on a server. The listing is the same either "
                       "way."),
        QStringLiteral("N"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Name each folder and file that could not be read, with the reason; "
                       "without it only their numbers are told, at the end. The listing is the "
                       "same either way: such a folder shows as empty. A file counts only when "
                       "its size, date or attributes were needed."));
    const QCommandLineOption encoding(
        QStringLiteral("encoding"),
        QStringLiteral(
            "Write the -o file as utf-8 (no byte-order mark, LF line ends) or utf-16 "
            "(the default). With --append an existing file keeps its own encoding (and its "
            "byte-order mark); an empty one takes the one asked for."),
        QStringLiteral("utf-8|utf-16"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Also write FILE as JSON (UTF-8): one record per listed folder and file, "
                       "from the same walk. Replaced atomically, like -o, and like it refused "
                       "when FILE exists, unless --replace; \"-\" is standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption jsonLines(
        QStringLiteral("json-lines"),
        QStringLiteral("Write the --json FILE as one record a line instead of one document."));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QStringLiteral("Also write FILE as CSV (UTF-8, RFC 4180 quoting) with the same records; "
                       "replaced and refused as --json FILE, \"-\" is standard output."),
        QStringLiteral("FILE"));
    // In the three groups the description names, in that order.
    const QCommandLineOption html(
        QStringLiteral("html"),
        QStringLiteral("Also write FILE as one self-contained web page of the same entries: a "
                       "tree to open and sort, search, and a picture of the space taken; it "
                       "loads nothing from anywhere."),
        QStringLiteral("FILE"));
    // The help text lists options in the order they are added, so this sequence of calls is what
    // puts them into the groups of kDescription.
    parser.addOptions({date, types, names, mark});
    for (const Flag& f : kFlags)
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(f.name), QString::fromLatin1(f.help)));
    parser.addOptions(
        {exclude, excludeFrom, gitIgnore, maxDepth, oneFileSystem, followLinks, threads});
    const FilterSortOptions filterSort;
    parser.addOptions(filterSort.All());
    const QCommandLineOption progress(
        QStringLiteral("progress"),
        QStringLiteral("Write a plain progress line to standard error every second, also when it "
                       "is not a terminal (cron, logs). Without it progress is shown only on a "
                       "terminal, redrawn in place."));
    parser.addOptions(
        {output, encoding, json, jsonLines, csv, html, replace, force, verbose, progress});
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Make the listing from record FILE (--json or --json-lines, any version) "
                       "instead of a FOLDER, with the options it was made with; --date, --mark, "
                       "--size and --folder-info may change them. Given more than once: one "
                       "listing of them all, each file's tree a folder below the first file's "
                       "folder (with the first file's options)."),
        QStringLiteral("FILE"));
    const QCommandLineOption compare(
        QStringLiteral("compare"),
        QStringLiteral("Compare OLD with NEW (the FOLDER argument), each a folder or a record "
                       "file: one line per difference in path order (added, removed, modified, "
                       "moved), a summary on standard error; exit 0 same, 1 different, 2 "
                       "trouble. With --json FILE the differences are written as records."),
        QStringLiteral("OLD"));
    const QCommandLineOption hash(
        QStringLiteral("hash"),
        QStringLiteral("Read every file and keep the SHA-256 of its contents in the --json "
                       "records (\"h\"), one reader a core; --compare then tells a file "
                       "changed by its contents, not its size and time. With --compare, "
                       "folders compared are read so too."));
    parser.addOptions({from, compare, hash});
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder to list."));

    // Filled while the arguments are rewritten, and needed later to tell a mistyped date kind from
    // a second folder.
    QString dateWord;
    if (!parser.parse(NormaliseOptionalValues(arguments, &dateWord)))
    {
        // The text quotes the argument, which may hold a line break: the message stays one line.
        *error = platform::DisplayName(parser.errorText());
        return ParseResult::Error;
    }
    // Tested before the folder is, so that --help and --version work without one. They come after
    // a successful parse only: an unknown option next to --help still gives the error.
    if (parser.isSet(help))
    {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ParseResult::Exit;
    }
    if (parser.isSet(version))
    {
        std::printf("ornivo-list %s\n", ORNIVO_VERSION);
        return ParseResult::Exit;
    }
    const QStringList positional = parser.positionalArguments();
    args->From = parser.values(from);
    // Empty both when --compare is absent and when it was given an empty value; isSet tells the
    // two apart below.
    args->CompareOld = parser.value(compare);
    // --from on its own replaces the folder, so any positional argument is refused. In the other
    // cases exactly one is needed: the FOLDER, or NEW when --compare holds OLD. For "--date
    // changed DIR" the parser sees "changed" and DIR as two folders; the first equals `dateWord`,
    // so the message is about the date kind.
    if (!args->From.isEmpty() && !parser.isSet(compare))
    {
        if (!positional.isEmpty())
        {
            *error = QStringLiteral("--from lists record files: give no FOLDER");
            return ParseResult::Error;
        }
    }
    else if (positional.size() != 1)
    {
        // "--date modified DIR": two words where one FOLDER was wanted, the first meant as
        // the kind.
        if (parser.isSet(compare))
            *error = QStringLiteral("--compare takes OLD and NEW");
        else if (positional.size() == 2 && positional.first() == dateWord)
            *error = DateKindProblem(dateWord);
        else
            *error = QStringLiteral("give exactly one FOLDER (see --help)");
        return ParseResult::Error;
    }
    else
        args->Folder = positional.first();
    // Catches an empty OLD and the pairing of --compare with --from. That pairing gets past the
    // branches above when one folder is given, because the first of them applies only without
    // --compare.
    if (parser.isSet(compare) && (args->CompareOld.isEmpty() || !args->From.isEmpty()))
    {
        *error = QStringLiteral("--compare takes OLD and NEW, and no --from");
        return ParseResult::Error;
    }

    TBuildOptions& o = args->Options;
    // Only flags that were given write their field; the others keep the defaults of TBuildOptions.
    // This is why a Flag carries its value: storing isSet directly would be wrong for the rows
    // that clear a field.
    for (const Flag& f : kFlags)
        if (parser.isSet(QString::fromLatin1(f.name)))
            o.*f.field = f.value;
    if (parser.isSet(date))
    {
        o.ShowDate = true;
        // Gives -1 for an attached value that is no kind, such as "--date=changed". The field
        // briefly holds that -1, but the parse ends with Error before Run can be returned.
        o.DateKind = DateKindOf(parser.value(date));
        if (o.DateKind < 0)
        {
            *error = DateKindProblem(parser.value(date));
            return ParseResult::Error;
        }
    }
    if (parser.isSet(mark))
    {
        o.FolderMark = MarkOf(parser.value(mark));
        if (o.FolderMark < 0)
        {
            *error = QStringLiteral("--mark takes square, angle, curly or none");
            return ParseResult::Error;
        }
    }
    o.OtherTypes = parser.value(types);
    o.NamePatterns = parser.value(names);
    o.OpenWhenDone = false;
    // The files first: a glob given on the command line wins over the lines of a file.
    for (const QString& file : parser.values(excludeFrom))
        if (!AddExcludeFile(args->Excludes, file, error))
            return ParseResult::Error;
    // The empty QString marks these globs as coming from the command line, which makes AddExclude
    // refuse blank ones. Being added last they can undo a line of a file: with "*.log" in the
    // file, --exclude "!keep.log" keeps that one.
    for (const QString& glob : parser.values(exclude))
        if (!AddExclude(args->Excludes, platform::EncodePath(glob), QString(), error))
            return ParseResult::Error;
    if (parser.isSet(maxDepth))
    {
        bool ok = false;
        // toInt clears `ok` for text that isn't a number and for one too large for int, and
        // returns 0 in both cases. Since 0 is a valid depth, `ok` has to be tested and not just
        // the value.
        args->MaxDepth = parser.value(maxDepth).toInt(&ok);
        if (!ok || args->MaxDepth < 0)
        {
            *error = QStringLiteral("--max-depth takes a number of levels from 0 to %1")
                         .arg(std::numeric_limits<int>::max());
            return ParseResult::Error;
        }
    }
    if (!filterSort.Read(parser, args, error))
        return ParseResult::Error;
    args->GitIgnore = parser.isSet(gitIgnore);
    args->OneFileSystem = parser.isSet(oneFileSystem);
    args->FollowLinks = parser.isSet(followLinks);
    if (parser.isSet(threads))
    {
        bool ok = false;
        // The upper limit comes from kMaxThreads, but the message and the help text spell out 256,
        // so the three have to change together. Without --threads the field keeps its default.
        args->Threads = parser.value(threads).toInt(&ok);
        if (!ok || args->Threads < 1 || args->Threads > kMaxThreads)
        {
            *error = QStringLiteral("--threads takes a number from 1 to 256");
            return ParseResult::Error;
        }
    }
    args->Verbose = parser.isSet(verbose);
    args->Progress = parser.isSet(progress);
    if (parser.isSet(encoding))
    {
        // Lower-cased first, so "UTF-8" is accepted too, as are the spellings without a hyphen.
        const QString value = parser.value(encoding).toLower();
        // Kept apart from Utf8, because Utf8 is false both when utf-16 was asked for and when
        // nothing was; only this field shows that a choice was made.
        args->EncodingGiven = true;
        args->Utf8 = value == QLatin1String("utf-8") || value == QLatin1String("utf8");
        if (!args->Utf8 && value != QLatin1String("utf-16") && value != QLatin1String("utf16"))
        {
            *error = QStringLiteral("--encoding takes utf-8 or utf-16");
            return ParseResult::Error;
        }
    }
    args->Replace = parser.isSet(replace);
    args->Force = parser.isSet(force);
    if (parser.isSet(output))
    {
        args->Output = parser.value(output);
        // Has to come before "-" is turned into an empty name: from there on an empty Output means
        // standard output, and "-o ''" would quietly print the listing. "-o list.txt" ends up as
        // "./list.txt", and "-o -" as an empty string.
        if (args->Output.isEmpty())
        {
            *error = QStringLiteral("-o needs a file name");
            return ParseResult::Error;
        }
        // "-" is standard output, as without -o.
        if (args->Output == QLatin1String("-"))
            args->Output.clear();
        // A bare name is meant in the current directory; the run wants a folder part.
        else if (!args->Output.contains(QLatin1Char('/')))
            args->Output.prepend(QLatin1String("./"));
    }
    // Unlike Output, these three keep "-" as it is for standard output, because for them an empty
    // name means the output wasn't asked for.
    args->Json = parser.value(json);
    args->JsonLines = parser.isSet(jsonLines);
    args->Csv = parser.value(csv);
    args->Html = parser.value(html);
    // isSet separates "--json=" from no --json at all; both give an empty value, but only the
    // first is a mistake.
    if ((parser.isSet(json) && args->Json.isEmpty()) || (parser.isSet(csv) && args->Csv.isEmpty())
        || (parser.isSet(html) && args->Html.isEmpty()))
    {
        *error = QStringLiteral("--json, --csv and --html need a file name");
        return ParseResult::Error;
    }
    if (args->JsonLines && args->Json.isEmpty())
    {
        *error = QStringLiteral("--json-lines needs --json FILE");
        return ParseResult::Error;
    }
    // Standard output takes one output: the listing without -o, or the one named "-".
    const int onStdout = int(args->Output.isEmpty()) + int(args->Json == QLatin1String("-"))
                         + int(args->Csv == QLatin1String("-"))
                         + int(args->Html == QLatin1String("-"));
    // The listing counts as soon as Output is empty. So "--json -" without -o adds up to 2 and is
    // refused, while "-o out.txt --json -" adds up to 1 and passes.
    if (onStdout > 1)
    {
        *error = QStringLiteral("only one output can go to standard output (\"-\"); without -o "
                                "the listing goes there");
        return ParseResult::Error;
    }
    // Two outputs into one file would leave only the one committed last.
    const auto same = [](const QString& a, const QString& b)
    { return !a.isEmpty() && !b.isEmpty() && ResolvedPath(a) == ResolvedPath(b); };
    // Compares each of the six pairs once. Outputs with an empty name are skipped by `same`, or
    // two that weren't asked for would count as one file. Names are compared after resolving
    // links, so "-o list.txt --csv ./list.txt" is caught, as is a link to the other file.
    const QString* const files[] = {&args->Output, &args->Json, &args->Csv, &args->Html};
    bool clash = false;
    for (std::size_t a = 0; a < std::size(files); ++a)
        for (std::size_t b = a + 1; b < std::size(files); ++b)
            clash = clash || same(*files[a], *files[b]);
    if (clash)
    {
        *error = QStringLiteral("-o, --json, --csv and --html must name different files");
        return ParseResult::Error;
    }
    args->Hash = parser.isSet(hash);
    // Collected after the checks, so the recorded words hold only values that were accepted.
    args->ListingFlags = ListingFlagsOf(parser);
    return ParseResult::Run;
}

} // namespace

// The entry point for main. Wrapping the real parser lets its many error returns share one place
// that makes the message fit for display; Exit and Run pass through unchanged.
ParseResult ParseCliArgs(const QStringList& arguments, CliArgs* args, QString* error)
{
    const ParseResult result = ParseCliArgsAsGiven(arguments, args, error);
    // A message may quote what was typed; a line break or other control character in it is
    // shown as its picture, so the message stays one line.
    if (result == ParseResult::Error)
        *error = platform::DisplayName(*error);
    return result;
}

} // namespace ornivo::cli
