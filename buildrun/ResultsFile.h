#pragma once
// The results file on disk: UTF-16LE with the mark FF FE and CR LF after every line, written
// beside the old file and swapped in atomically; and reading an old file back for Append.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ornivo
{

class TResultLines;

// Writes the mark and then each line in UTF-16LE followed by CR LF to a temporary file beside
// `path`, encoded in chunks on the way, and renames it over `path` only when every byte reached
// the disk: a full or read-only volume leaves any old file as it was. On failure returns false
// and sets `error`.
bool WriteResultsFile(const QString& path, const TResultLines& lines, QString* error);

// Text by its byte-order mark (UTF-16LE/BE, UTF-8), else UTF-8; split at CR LF, LF or CR,
// a final line break making no extra line.
QStringList DecodeTextLines(const QByteArray& bytes);

// Reads and decodes an old results file; false with `error` set when it cannot be read or is
// not a regular file (a FIFO, device or socket is refused without waiting on it).
bool ReadTextLines(const QString& path, QStringList* lines, QString* error);

} // namespace ornivo
