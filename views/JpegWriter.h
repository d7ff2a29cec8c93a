#pragma once
// Baseline JPEG encoding with libjpeg, 24-bit colour. libjpeg errors come back as text; they
// never end the process.
#include <QString>
#include <functional>

class QImage;

namespace ornivo
{

// The encoder's limit per side.
constexpr int kJpegMaxSide = 65500;

// Encodes image (any format; Grayscale8 and RGB888 rows go straight through) as a baseline
// 24-bit colour JPEG at the given quality and writes it to path.
// keepGoing is asked every few dozen rows; false abandons the encode (returns false, no error).
// The file is written under a temporary name beside path and renamed only when complete, and
// never over an existing file: returns false with error "exists" set if path was taken meanwhile.
struct JpegResult
{
    bool ok = false;
    bool cancelled = false;
    bool exists = false; // path appeared before the rename; nothing was written
    QString error;       // set when neither ok nor cancelled nor exists
};
JpegResult WriteJpegFile(const QImage& image, const QString& path, int quality,
                         const std::function<bool()>& keepGoing = {});
// The same for a grey picture made row by row as the encoder asks for them (top to bottom, each
// row once per encode): row(y) gives the y-th row of `width` bytes, valid until the next call,
// or null to abandon the encode as keepGoing does.
using GreyRows = std::function<const unsigned char*(int y)>;
JpegResult WriteJpegFile(int width, int height, const GreyRows& row, const QString& path,
                         int quality, const std::function<bool()>& keepGoing = {});

} // namespace ornivo
