#pragma once
// The print-quality grade record of one decoded code: three fixed arrays of grades, one per
// verification standard, copied as a whole. -1 means "not graded"; element 0 of each array is the
// overall grade of its standard. Plain value, any thread; a metatype so that it can travel in
// queued connections.
#include <QMetaType>

#include <algorithm>
#include <cstring>

struct STRUCT_BQ
{
    int nBQ29158[14]; // ISO/IEC TR 29158 (direct part marks)
    int nBQ15416[10]; // ISO/IEC 15416 (linear symbols)
    int nBQ15415[13]; // ISO/IEC 15415 (two-dimensional symbols)

    STRUCT_BQ()
    {
        std::fill(std::begin(nBQ29158), std::end(nBQ29158), -1);
        std::fill(std::begin(nBQ15416), std::end(nBQ15416), -1);
        std::fill(std::begin(nBQ15415), std::end(nBQ15415), -1);
    }
    // Copies the record byte for byte.
    STRUCT_BQ(const STRUCT_BQ &other) { std::memcpy(static_cast<void *>(this), &other, sizeof(STRUCT_BQ)); }
    STRUCT_BQ &operator=(const STRUCT_BQ &other)
    {
        if (this != &other)
            std::memcpy(static_cast<void *>(this), &other, sizeof(STRUCT_BQ));
        return *this;
    }
    bool operator==(const STRUCT_BQ &other) const { return std::memcmp(this, &other, sizeof(STRUCT_BQ)) == 0; }
    bool operator!=(const STRUCT_BQ &other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(STRUCT_BQ)
