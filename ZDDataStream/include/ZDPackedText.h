#pragma once
// UTF-16 text fields of the port library's packed records (strucPortInfo, strucTaluvoCmd,
// NetDeviceEntry). A packed record may sit at any address (on the stack beside a byte, inside
// a byte buffer), so its char16_t fields may be misaligned: no char16_t pointer or reference to
// such a field is ever read through or bound. These copy the units in and out with memcpy; the
// field is handed over only as its bytes, with its size: zddsPackedText(record.path, sizeof record.path).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

// The field's text up to its first zero unit (the whole field when it holds none).
inline std::u16string zddsPackedText(const void *field, std::size_t fieldBytes)
{
    std::u16string text(fieldBytes / sizeof(char16_t), u'\0');
    if (!text.empty())
        std::memcpy(&text[0], field, text.size() * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Writes `text` into the field, cut so that a zero unit fits after it; the rest is zero.
inline void zddsSetPackedText(void *field, std::size_t fieldBytes, const std::u16string &text)
{
    const std::size_t units = fieldBytes / sizeof(char16_t);
    std::memset(field, 0, fieldBytes);
    if (units > 0)
        std::memcpy(field, text.data(), std::min(text.size(), units - 1) * sizeof(char16_t));
}
