/*
 * Decodes a whole JPEG into memory so that tests can check its header and its pixels. ReadJpeg
 * opens the file and hands it to decode, which fills a JpegFacts; a libjpeg error jumps out of the
 * decoding and leaves ok false. Facts read before such an error stay set, so ok has to be checked
 * first.
 */
#pragma once
// Reads a JPEG file back with libjpeg: header facts and the decoded RGB pixels.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

struct JpegFacts
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    // Starts as true so that a file that was never read fails a test for a baseline picture.
    bool progressive = true;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    std::vector<unsigned char> rgb; // width * height * 3
    int gray(int x, int y) const
    {
        // Three bytes a pixel, row after row: at width 500, pixel (3, 2) starts at (2 * 500 + 3) *
        // 3 = 3009.
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3;
    }
};

namespace jpegprobe
{
struct Err
{
    // Must stay the first member: fail turns libjpeg's pointer to it back into an Err.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
extern "C" inline void fail(j_common_ptr c)
{
    // libjpeg does not expect error_exit to return, and its default handler ends the process.
    std::longjmp(reinterpret_cast<Err*>(c->err)->jump, 1);
}

inline bool decode(FILE* f, JpegFacts& out, unsigned char* row0)
{
    jpeg_decompress_struct c;
    Err err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fail;
    if (setjmp(err.jump))
    {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    out.width = int(c.image_width);
    out.height = int(c.image_height);
    out.components = c.num_components;
    out.progressive = c.progressive_mode;
    out.colorSpace = c.jpeg_color_space;
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    row0 = out.rgb.data();
    while (c.output_scanline < c.output_height)
    {
        JSAMPROW r = row0 + size_t(c.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return true;
}
} // namespace jpegprobe

inline JpegFacts ReadJpeg(const QString& path)
{
    JpegFacts facts;
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return facts;
    facts.ok = jpegprobe::decode(f, facts, nullptr);
    std::fclose(f);
    return facts;
}
