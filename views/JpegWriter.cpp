#include "views/JpegWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace ornivo
{
namespace
{

// libjpeg's default error_exit calls exit(); ours jumps back to the encode call instead.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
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
        std::memcpy(out, image.constScanLine(y), size_t(w) * 3);
    }
    else
    {
        for (int x = 0; x < w; ++x)
        {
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

// Only plain data lives in this frame, so the longjmp from libjpeg skips no destructor.
EncodeEnd encode(const QImage& image, FILE* out, int quality, unsigned char* row,
                 const std::function<bool()>* keepGoing, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.output_message = onJpegMessage;
    err.message[0] = '\0';
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        return EncodeEnd::Failed;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE); // baseline tables; no progressive scan script
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = int(cinfo.next_scanline);
        if (keepGoing && *keepGoing && y % 64 == 0 && !(*keepGoing)())
        {
            jpeg_destroy_compress(&cinfo);
            return EncodeEnd::Cancelled;
        }
        rowToRgb(image, y, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return EncodeEnd::Done;
}

mode_t currentUmask()
{
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// Renames without replacing: a name taken meanwhile is never overwritten. File systems without
// RENAME_NOREPLACE get a check followed by a plain rename.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (access(to.constData(), F_OK) == 0)
    {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.constData(), to.constData());
}

QString systemError(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromLocal8Bit(std::strerror(code)));
}

// A new, empty file beside target; its name is returned in tempPath.
FILE* openTemp(const QString& target, QByteArray& tempPath, QString& error)
{
    const QFileInfo fi(target);
    // A short name, so a picture name near the length limit still gets a temporary file.
    tempPath = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.ornivo-jpg-XXXXXX"));
    const int fd = mkstemp(tempPath.data());
    if (fd < 0)
    {
        error = systemError("Cannot create the picture file", errno);
        return nullptr;
    }
    fchmod(fd, 0666 & ~currentUmask());
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        error = systemError("Cannot create the picture file", errno);
        ::close(fd);
        unlink(tempPath.constData());
    }
    return f;
}

} // namespace

JpegResult WriteJpegFile(const QImage& image, const QString& path, int quality,
                         const std::function<bool()>& keepGoing)
{
    JpegResult r;
    if (image.isNull() || image.width() > kJpegMaxSide || image.height() > kJpegMaxSide)
    {
        r.error = QStringLiteral("The picture is too large for a JPEG file.");
        return r;
    }
    QByteArray temp;
    FILE* f = openTemp(path, temp, r.error);
    if (!f)
        return r;

    std::vector<unsigned char> row(size_t(image.width()) * 3);
    char message[JMSG_LENGTH_MAX] = {};
    const EncodeEnd end = encode(image, f, quality, row.data(), &keepGoing, message);
    int writeErr = 0;
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0)
        writeErr = errno;
    if (std::fclose(f) != 0 && writeErr == 0)
        writeErr = errno;
    int renameErr = 0;
    if (end == EncodeEnd::Done && writeErr == 0)
    {
        if (renameNoReplace(temp, QFile::encodeName(path)) == 0)
        {
            r.ok = true;
            return r;
        }
        renameErr = errno;
    }
    unlink(temp.constData());
    if (end == EncodeEnd::Cancelled)
    {
        r.cancelled = true;
    }
    else if (end == EncodeEnd::Failed)
    {
        r.error = QString::fromLocal8Bit(message);
    }
    else if (writeErr != 0)
    {
        r.error = systemError("Cannot write the picture file", writeErr);
    }
    else if (renameErr == EEXIST)
    {
        r.exists = true;
    }
    else
    {
        r.error = systemError("Cannot save the picture file", renameErr);
    }
    return r;
}

} // namespace ornivo
