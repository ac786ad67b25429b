#pragma once
// The image extension records that come with an image carrying decode results: one record per
// decoded symbol (position, size, text and four corner pairs), read from the text the image
// header carries. The reader trusts nothing: it stays inside the text, the 64 records and each
// record's text. Plain values, any thread.

#include <QString>

struct ImageExtRecord
{
    int c = 0;
    int x = 0;
    int d = 0;
    int a = 0;
    int q = 0;
    int m = 0;
    int s = 0;
    int p = 0;
    int halfLength = 0; // the L value divided by 2
    QString text;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0, w4 = 0, h4 = 0;
};

struct ImageExtRecordSet
{
    static constexpr int kMaxRecords = 64;
    int count = 0;
    ImageExtRecord records[kMaxRecords];
};

// Reads `len` bytes of `text` (format version 2 to 5; a higher version reads as 5). A count above
// 64 reads as 64; at a missing letter, a number longer than 11 characters or a record text longer
// than L (L - 1 when L is odd) reading stops and the count becomes the number of records read
// whole. Fields the version does not carry keep their contents.
void parseImageExtRecords(int version, const char *text, int len, ImageExtRecordSet *set);
// The same for a NUL-terminated text.
void parseImageExtRecords(int version, const char *text, ImageExtRecordSet *set);
