#pragma once
// Pixel conversions between the scanner's raw picture layouts (8-bit grey, YUV 4:2:0
// semi-planar with U before V) and encoded BMP pictures, used by the live view, the image
// saver and local decoding. Plain functions without state (apart from rgbToI420's constant
// tables, built once thread-safely), so any thread may call them. Sizes that come from a
// device or a file header are checked in 64 bits against the data before anything is read or
// allocated: a failure is a false, -1, empty or code result, never a read past the data.

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

// width × height grey bytes from 24- or 32-bit pixels (blue, green, red[, ignored]);
// (28 B + 151 G + 77 R) >> 8. Empty unless the data holds exactly that many pixels.
QByteArray rgbToGray8(const QByteArray &pixels, int width, int height, int bitsPerPixel);

// A BMP file (24-bit) of a semi-planar frame whose buffer has `rows` rows of `width` bytes, Y
// and chroma together: the picture has n rows, n = (2 × rows) / 3 rounded down to even. False
// when the width is odd or not positive, n is 0, or `yuv` holds fewer than width × n × 3 / 2
// bytes.
bool i420ToBmp(const QByteArray &yuv, int width, int rows, QByteArray *out);

// Converts a semi-planar frame to 3 × width × height bytes (BT.601 or BT.709, full-range
// output from limited-range input). Nothing for null pointers or sizes below 1; the caller
// provides width × height × 3 / 2 bytes of input.
void yuv420spToRgb(int width, int height, const uchar *src, uchar *dst, bool bt709, bool bgrOrder, bool vFirst,
                   bool bottomUp);

// A black width × height canvas in the pixel format of `src` with `src` centred on it (cut at
// the right and bottom when larger); null for a null `src`.
QPixmap centerPixmap(const QPixmap &src, int width, int height);

// The BMP file of `picture` (8-bit pictures with their colour table, the rest as 24-bit), written
// into a buffer sized for it at once: grown as it is written, a frame's buffer was copied over
// and over. Empty when the picture cannot be written.
QByteArray encodeBmp(const QImage &picture);

// Appends the 1078-byte header of an 8-bit grey BMP file; false (nothing appended) unless
// pixelBytes = width × height and both sizes are positive.
bool appendGray8BmpHeader(int width, int height, int pixelBytes, QByteArray *out, int bitsPerPixel = 8);

// The BMP file of width × height tight top-first grey bytes: the 8-bit grey header and the rows
// bottom-up. Widths that are a multiple of 4 keep the plain header and rows; other widths get the
// 4-byte row padding the format demands (written as an 8-bit indexed picture). Empty when the
// byte count is not width × height.
QByteArray grayFrameToBmp(const QByteArray &raw, int width, int height);

// Bits per pixel of an image file: the reader's "BitDepth"/"Depth" text, else the BMP header's
// bit count at byte 28; -1 when the file cannot be read or is shorter than 30 bytes.
int imageBitDepth(const QString &path);

// The pixel rows of an uncompressed 24-bit BMP file (rows padded to 4 bytes, as stored), with
// the header's width and height (negative for top-down files); empty with width and height
// untouched on any failure.
QByteArray readBmpPixels(const QString &path, int *width, int *height);

// Swaps the rows of tightly packed pixel data top for bottom; false unless count = width ×
// height, both positive, and the data holds height rows of width × bitsPerPixel / 8 bytes.
bool flipImageRows(QByteArray *data, int width, int height, int count, int bitsPerPixel);

// Full-range BT.601 planar 4:2:0 from blue-green-red pixels (bottom-up rows unless topDown);
// u and v get the block means. 0 done, 1 odd (or non-positive) width or height, 2 no memory.
int rgbToI420(int width, int height, const uchar *bgr, uchar *y, uchar *u, uchar *v, int topDown);
