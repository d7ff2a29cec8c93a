/*
 * Translates the command line of ornivo-list into a folder, build options and output settings.
 * Plain on/off switches live in one table, which both declares them to the parser and applies them
 * afterwards; options with a value are handled one by one. Parsing runs in a fixed order: syntax,
 * help and version, the folder, then the values. The result tells the caller to run, to exit
 * because the answer was already printed, or to report the error text.
 */
#include "buildrun/cli/CliArgs.h"

#include "platform/FileSystem.h"

#include <QCommandLineParser>
#include <cstdio>

namespace ornivo::cli
{

namespace
{

// ParseCliArgs reads this as Latin-1, so characters outside that set would come out wrong in the
// help.
constexpr const char* kDescription =
    "Lists the contents of FOLDER as a text tree.\n"
    "Without -o the listing is written to standard output as UTF-8. With -o FILE it is written\n"
    "to FILE as UTF-16LE with a byte-order mark and CR LF line ends; the file is replaced\n"
    "atomically, so a failed write leaves an older FILE untouched. A FILE without a folder\n"
    "part is taken in the current directory; any extension is accepted.\n"
    "Ctrl-C stops the walk: the partial listing is written, ending in the STOPPED line.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (one line on standard error), 130 stopped by\n"
    "Ctrl-C (the partial listing was written).";

// One switch without a value, tied to the option field it sets. A new table row is enough to have
// it parsed, listed in the help and applied.
struct Flag
{
    const char* name;
    const char* help;
    // A pointer to member, so one loop can set a different bool of the same options object for
    // each row.
    bool TBuildOptions::*field;
    bool value; // what the flag sets the field to
};

// Rows with false switch off something, such as "no-subfolders" clearing IncludeSubfolders. A
// switch that is not given leaves its field at the value the options came with.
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

// Gives the DateKind number, or -1 for an unknown word, which the caller turns into an error. The
// comparison respects letter case, so "Write" is refused.
int DateKindOf(const QString& value)
{
    if (value == QLatin1String("creation"))
        return 0;
    if (value == QLatin1String("access"))
        return 1;
    if (value == QLatin1String("write"))
        return 2;
    return -1;
}

// The position in the list is the FolderMark number: "curly" gives 2. Reordering the names would
// change what the options mean, and the loop bound of 4 has to follow the length of the list.
int MarkOf(const QString& value)
{
    static const char* const names[] = {"square", "angle", "curly", "none"};
    for (int i = 0; i < 4; ++i)
        if (value == QLatin1String(names[i]))
            return i;
    return -1;
}

// "--date" alone means the last write time; a value must be attached with "=", as GNU
// tools do for optional values, so "--date FOLDER" keeps FOLDER positional.
QStringList NormaliseOptionalValues(QStringList arguments)
{
    for (QString& a : arguments)
        if (a == QLatin1String("--date"))
            a = QStringLiteral("--date=write");
    return arguments;
}

} // namespace

// The list must start with the program name, because the parser skips its first element. `args` is
// filled along the way, so after Error it may be half set and should not be used.
ParseResult ParseCliArgs(const QStringList& arguments, CliArgs* args, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the listing to FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption date(
        QStringLiteral("date"), QStringLiteral("Show dates: creation, access or write (default)."),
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
    parser.addOptions({output, date, types, names, mark, replace, force});
    for (const Flag& f : kFlags)
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(f.name), QString::fromLatin1(f.help)));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder to list."));

    // parse() reports problems through its return value, where process() would print them and end
    // the program itself. An unknown option fails here, even when --help is given too.
    if (!parser.parse(NormaliseOptionalValues(arguments)))
    {
        // The text quotes the argument, which may hold a line break: the message stays one line.
        *error = platform::DisplayName(parser.errorText());
        return ParseResult::Error;
    }
    // Help and version are answered before the folder is checked, so neither needs a FOLDER.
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
    // A second folder is refused too, which also catches a path with spaces that was not quoted in
    // the shell.
    if (positional.size() != 1)
    {
        *error = QStringLiteral("give exactly one FOLDER (see --help)");
        return ParseResult::Error;
    }
    args->Folder = positional.first();

    TBuildOptions& o = args->Options;
    // Switches that are absent are skipped, not written as the opposite value; that would override
    // the defaults of TBuildOptions.
    for (const Flag& f : kFlags)
        if (parser.isSet(QString::fromLatin1(f.name)))
            o.*f.field = f.value;
    if (parser.isSet(date))
    {
        o.ShowDate = true;
        // The -1 of an unknown word is stored first and tested after, so it can remain in the
        // options when Error is returned. "--date=access" stores 1, and a bare "--date" arrives
        // here as "write" and stores 2.
        o.DateKind = DateKindOf(parser.value(date));
        if (o.DateKind < 0)
        {
            *error = QStringLiteral("--date takes creation, access or write");
            return ParseResult::Error;
        }
    }
    if (parser.isSet(mark))
    {
        // If the option is repeated, value() gives the last one: "--mark=angle --mark=none" stores
        // 3.
        o.FolderMark = MarkOf(parser.value(mark));
        if (o.FolderMark < 0)
        {
            *error = QStringLiteral("--mark takes square, angle, curly or none");
            return ParseResult::Error;
        }
    }
    // An option that was not given yields an empty string, which leaves both lists without an
    // entry.
    o.OtherTypes = parser.value(types);
    o.NamePatterns = parser.value(names);
    o.OpenWhenDone = false;
    args->Replace = parser.isSet(replace);
    args->Force = parser.isSet(force);
    // Without -o, Output keeps what the caller put there. With it, "list.txt" becomes
    // "./list.txt", while "out/list.txt" already has a folder part and stays.
    if (parser.isSet(output))
    {
        args->Output = parser.value(output);
        if (args->Output.isEmpty())
        {
            *error = QStringLiteral("-o needs a file name");
            return ParseResult::Error;
        }
        // A bare name is meant in the current directory; the run wants a folder part.
        if (!args->Output.contains(QLatin1Char('/')))
            args->Output.prepend(QLatin1String("./"));
    }
    return ParseResult::Run;
}

} // namespace ornivo::cli
