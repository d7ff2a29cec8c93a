#pragma once
// ornivo-list's command line: GNU-style flags, one for every build option.
#include "engine/BuildOptions.h"
#include "engine/EntryFilter.h"
#include "engine/SortOrder.h"
#include "engine/filter/IgnoreRules.h"
#include <QString>
#include <QStringList>

namespace ornivo::cli
{

struct CliArgs
{
    TBuildOptions Options; // the window's initial values, changed by the flags
    QString Folder;
    QString Output;               // empty: the listing goes to stdout
    bool Replace = false;         // an existing output file may be replaced
    bool Force = false;           // write even with less than 1 MiB free
    filter::IgnoreRules Excludes; // --exclude lines: entries the walk leaves out altogether
    bool GitIgnore = false;       // leave out what git's ignore files and .ignore files name
    int MaxDepth = -1;            // folders listed at most this deep below FOLDER (-1: all)
    bool OneFileSystem = false;   // folders on another device are listed, not entered
    bool FollowLinks = false;     // links to folders are walked as folders
    int Threads = 0;              // requests in flight (0: chosen from the file system)
    bool Verbose = false;         // name each folder that could not be read
    bool Progress = false;        // plain progress lines on stderr, terminal or not
    bool Utf8 = false;            // -o as UTF-8 (--encoding utf-8)
    bool EncodingGiven = false;   // --encoding was given
    QString Json;                 // records of the listed entries, beside the listing
    bool JsonLines = false;       // one record a line instead of one document
    QString Csv;
    QString Html; // a web page of the listing
    // The flags above that shaped the listing (not its outputs), as words of a command line:
    // the record files keep them, and a listing made from those records again applies them.
    QStringList ListingFlags;
    QStringList From;   // record files to list instead of FOLDER
    QString CompareOld; // --compare OLD NEW: NEW is in Folder
    bool Hash = false;  // records carry a digest of each file's contents
    EntryFilter Filter; // --min-size, --max-size, --newer, --older
    ListOrder Order;    // --sort, --reverse, --natural
};

enum class ParseResult
{
    Run,
    Exit,
    Error
};

// Parses arguments (argv[0] first). Help and version are printed here (Exit); an Error comes
// with a one-line message in `error`.
ParseResult ParseCliArgs(const QStringList& arguments, CliArgs* args, QString* error);

} // namespace ornivo::cli
