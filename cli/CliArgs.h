#pragma once
// ornivo-list's command line: GNU-style flags, one for every build option.
#include "engine/BuildOptions.h"
#include "engine/EntryFilter.h"
#include "engine/SortOrder.h"
#include "engine/filter/ExcludeGlobs.h"
#include <QString>
#include <QStringList>

namespace ornivo::cli
{

struct CliArgs
{
    TBuildOptions Options; // the window's initial values, changed by the flags
    QString Folder;
    QString Output;             // empty: the listing goes to stdout
    bool Replace = false;       // an existing output file may be replaced
    bool Force = false;         // write even with less than 1 MiB free
    ExcludeGlobs Excludes;      // entries the walk leaves out altogether
    bool GitIgnore = false;     // leave out what git's ignore files and .ignore files name
    int MaxDepth = -1;          // folders listed at most this deep below FOLDER (-1: all)
    bool OneFileSystem = false; // folders on another device are listed, not entered
    bool FollowLinks = false;   // links to folders are walked as folders
    bool Verbose = false;       // name each folder that could not be read
    bool Progress = false;      // plain progress lines on stderr, terminal or not
    bool Utf8 = false;          // -o as UTF-8 (--encoding utf-8)
    bool EncodingGiven = false; // then --append keeps an old file's encoding
    QString Json;               // records of the listed entries, beside the listing
    bool JsonLines = false;     // one record a line instead of one document
    QString Csv;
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
