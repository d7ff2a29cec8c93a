// The picture's geometry for any lines and any screen resolution: no overflow, widths only grow.
#include "FuzzText.h"
#include "views/PictureExport.h"

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes, low one first, give 0 to 65535: 0x60 then 0x00 is 96.
    const int dpi = data[0] | (data[1] << 8);
    // Text without a newline, even empty text, still gives one line, so the layout never gets an
    // empty list.
    const QStringList lines = QString::fromUtf8(fuzz::Bytes(data + 2, size - 2)).split(u'\n');
    const int fontHeight = PictureFontHeight(dpi);
    const TPictureLayout layout = LayoutPicture(lines, fontHeight);
    fuzz::Require(layout.widthAtLine.size() == std::size_t(lines.size()), "a width per line");
    for (std::size_t i = 1; i < layout.widthAtLine.size(); ++i)
        fuzz::Require(layout.widthAtLine[i] >= layout.widthAtLine[i - 1], "widths only grow");
    fuzz::Require(layout.height >= 0 && layout.width >= 0, "a picture has a size");
    // The result is dropped; the call only has to survive an index one past the last line.
    PictureLineTop(fontHeight, int(lines.size()));
    return 0;
}
