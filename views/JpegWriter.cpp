/*
 * Turns a picture into an RGB JPEG one row at a time and puts it at its path only once complete.
 * Both WriteJpegFile overloads wrap their source in a function that fills one RGB row and hand it
 * to writeRows, which checks the size, opens the file and owns the row buffer. From there encode
 * drives libjpeg and reports done, cancelled or failed. The file is finished whatever the outcome
 * but placed only after a full encode and a good finish, and the outcome then becomes a
 * JpegResult.
 */
#include "views/JpegWriter.h"

#include "platform/NewFile.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace ornivo
{
namespace
{

// libjpeg's default error_exit calls exit(); ours jumps back to the encode call instead.
struct ErrorManager
{
    // Must stay the first member: libjpeg hands back a pointer to pub, which onJpegError casts to
    // the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg requires that error_exit does not return. The 1 makes setjmp in encode come back
    // nonzero and take its failure branch.
    std::longjmp(err->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr) {} // warnings are not worth a console line

// One row of the image as packed RGB.
void rowToRgb(const QImage& image, int y, unsigned char* out)
{
    const int w = image.width();
    if (image.format() == QImage::Format_Grayscale8)
    {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
        {
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        }
    }
    else if (image.format() == QImage::Format_RGB888)
    {
        // Copies the pixels without the line's padding: Qt aligns scan lines to 4 bytes, so a row
        // 5 pixels wide has 15 bytes of colour in a 16-byte line.
        std::memcpy(out, image.constScanLine(y), size_t(w) * 3);
    }
    else
    {
        for (int x = 0; x < w; ++x)
        {
            // pixel() converts from the image's own format, palettes included, at the cost of a
            // call per pixel; alpha is dropped.
            const QRgb p = image.pixel(x, y);
            out[3 * x] = uchar(qRed(p));
            out[3 * x + 1] = uchar(qGreen(p));
            out[3 * x + 2] = uchar(qBlue(p));
        }
    }
}

enum class EncodeEnd
{
    Done,
    Cancelled,
    Failed
};

// Fills one row of packed RGB; false abandons the encode.
using RgbRows = std::function<bool(int y, unsigned char* rgb)>;

// Only plain data lives in this frame, so the longjmp from libjpeg skips no destructor.
EncodeEnd encode(int width, int height, const RgbRows* rows, FILE* out, int quality,
                 unsigned char* row, const std::function<bool()>* keepGoing, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.output_message = onJpegMessage;
    err.message[0] = '\0';
    // Armed before the first call that needs the compressor, so an error in jpeg_create_compress
    // lands here too.
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        // err ends with this frame, so its text is copied to the caller's buffer, which has the
        // same size.
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        return EncodeEnd::Failed;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Chooses the colour conversion from in_color_space, so that has to be set first. It also sets
    // default quality tables, so jpeg_set_quality must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE); // baseline tables; no progressive scan script
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = int(cinfo.next_scanline);
        // Asked at multiples of 64: a 200-row picture asks at rows 0, 64, 128 and 192.
        if (keepGoing && *keepGoing && y % 64 == 0 && !(*keepGoing)())
        {
            jpeg_destroy_compress(&cinfo);
            return EncodeEnd::Cancelled;
        }
        if (!(*rows)(y, row))
        {
            jpeg_destroy_compress(&cinfo);
            return EncodeEnd::Cancelled;
        }
        JSAMPROW rowList[1] = {row};
        jpeg_write_scanlines(&cinfo, rowList, 1);
    }
    // Writes out what is still buffered, so a write error can surface even here and jump to the
    // failure branch.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return EncodeEnd::Done;
}

QString systemError(const char* what, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), reason);
}

// Both kinds of source: the file is written beside path and put in place as described above.
JpegResult writeRows(int width, int height, const RgbRows& rows, const QString& path, int quality,
                     const std::function<bool()>& keepGoing)
{
    JpegResult r;
    // Checked before a file is created: a side of 65500 passes, 65501 does not.
    if (width <= 0 || height <= 0 || width > kJpegMaxSide || height > kJpegMaxSide)
    {
        r.error = QStringLiteral("The picture is too large for a JPEG file.");
        return r;
    }
    platform::NoClobberFile file;
    QString reason;
    if (!file.Open(path, reason))
    {
        r.error = systemError("Cannot create the picture file", reason);
        return r;
    }

    // Kept out of encode, where a longjmp would skip the vector's destructor.
    std::vector<unsigned char> row(size_t(width) * 3);
    char message[JMSG_LENGTH_MAX] = {};
    const EncodeEnd end =
        encode(width, height, &rows, file.Stream(), quality, row.data(), &keepGoing, message);
    QString writeError;
    const bool written = file.Finish(writeError);
    platform::NoClobberFile::Placed placed = platform::NoClobberFile::Placed::Failed;
    if (end == EncodeEnd::Done && written)
    {
        placed = file.Place(reason);
        if (placed == platform::NoClobberFile::Placed::Done)
        {
            r.ok = true;
            return r;
        }
    }
    // The encode's own outcome is tested before the write's, so a libjpeg message wins over
    // writeError when both exist.
    if (end == EncodeEnd::Cancelled)
    {
        r.cancelled = true;
    }
    else if (end == EncodeEnd::Failed)
    {
        r.error = QString::fromLocal8Bit(message);
    }
    else if (!written)
    {
        r.error = systemError("Cannot write the picture file", writeError);
    }
    else if (placed == platform::NoClobberFile::Placed::Exists)
    {
        r.exists = true;
    }
    else
    {
        r.error = systemError("Cannot save the picture file", reason);
    }
    return r;
}

} // namespace

JpegResult WriteJpegFile(const QImage& image, const QString& path, int quality,
                         const std::function<bool()>& keepGoing)
{
    // 0 x 0 fails the size check in writeRows, so the empty row function is never called.
    if (image.isNull())
        return writeRows(0, 0, {}, path, quality, keepGoing);
    return writeRows(
        image.width(), image.height(),
        [&image](int y, unsigned char* rgb)
        {
            rowToRgb(image, y, rgb);
            return true;
        },
        path, quality, keepGoing);
}

JpegResult WriteJpegFile(int width, int height, const GreyRows& row, const QString& path,
                         int quality, const std::function<bool()>& keepGoing)
{
    return writeRows(
        width, height,
        [&row, width](int y, unsigned char* rgb)
        {
            const unsigned char* in = row(y);
            // Ends the encode as cancelled, so the result carries no error text.
            if (!in)
                return false;
            for (int x = 0; x < width; ++x)
                rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = in[x];
            return true;
        },
        path, quality, keepGoing);
}

} // namespace ornivo
