#pragma once
// The results file on disk: UTF-16LE with the mark FF FE and CR LF after every line, written
// beside the old file and swapped in atomically; and reading an old file back for Append.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace ornivo
{

class TResultLines;

// The window's results file is UTF-16LE; ornivo-list may ask for UTF-8 (no mark, LF line ends).
enum class ResultsEncoding
{
    Utf16Le,
    Utf8,
    Utf8WithMark // an old UTF-8 file that began with EF BB BF keeps it on Append
};

// Writes the mark and then each line in UTF-16LE followed by CR LF through the atomic-file
// helper (platform/AtomicFile.h), encoded in chunks on the way: the file at `path` is replaced
// only when every byte reached the disk, so a full or read-only volume leaves any old file as it
// was. On failure returns false and sets `error`.
// With ResultsEncoding::Utf8 the same lines go out as UTF-8 without a mark, each ending in LF.
bool WriteResultsFile(const QString& path, const TResultLines& lines, QString* error,
                      ResultsEncoding encoding = ResultsEncoding::Utf16Le);

// Why no output may be written at `path`; empty when it may. Only a regular file is replaced
// or appended to, a link to one written through; a FIFO, device or socket is refused (a folder
// fails when written), and a link to nothing is not followed (the target would be made where the link's owner
// chose). One check for the listing and every other output.
QString OutputPathProblem(const QString& path);

// How an existing results file is encoded: UTF-16LE when it begins with FF FE, UTF-8 with its
// mark when it begins with EF BB BF, else UTF-8; `ifEmpty` for an empty (or unreadable) file,
// which has no encoding of its own.
ResultsEncoding EncodingOfFile(const QString& path, ResultsEncoding ifEmpty);

// The same bytes to an open device, in chunks; stops at the first write the device does not
// take whole and returns false with the device's error text in `error`.
bool WriteResultsTo(QIODevice& out, const TResultLines& lines, QString* error,
                    ResultsEncoding encoding = ResultsEncoding::Utf16Le);

// Text as DecodeText reads it (byte-order mark, else UTF-8, else Latin-1), except that text
// which is mostly UTF-8 (no fewer valid multi-byte characters than invalid bytes) stays UTF-8, each
// invalid byte becoming U+FFFD; split at CR LF, LF or CR, a final line break making no extra
// line.
QStringList DecodeTextLines(const QByteArray& bytes);

// Reads and decodes an old results file; false with `error` set when it cannot be read or is
// not a regular file (a FIFO, device or socket is refused without waiting on it).
bool ReadTextLines(const QString& path, QStringList* lines, QString* error);

} // namespace ornivo
