// Text cutting, locale-independent number reading and capped copies into caller buffers.

#include "VxKitInternal.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace vxkit {

void printLine(std::FILE *stream, const std::string &text)
{
    // The text and its line end are joined first so that they reach the stream in a single fwrite
    // call, and the flush makes the line visible at once.
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

std::string &trimSpaces(std::string &text)
{
    // Only code 32 counts as a space, so tabs stay; a text made only of spaces becomes empty.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    const size_t last = text.find_last_not_of(' ');
    // For "  a b " first is 2 and last is 4, which leaves "a b".
    text = text.substr(first, last - first + 1);
    return text;
}

std::vector<std::string> splitText(const std::string &text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The loop ends as soon as start reaches the end, so "a;b;" gives "a" and "b" with no third
    // piece, while "a;;b" keeps the empty middle piece.
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        // trimSpaces changes the local piece and returns a reference to it, which push_back then
        // copies.
        pieces.push_back(trimSpaces(piece));
        start = end + 1;
    }
    return pieces;
}

namespace {

// White space as the C library's number readers skip it.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the white space and the sign in front of a number; true for a minus.
bool skipSpaceAndSign(const std::string &text, size_t &i)
{
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return text[i++] == '-';
    return false;
}

bool fail(std::string *error, const char *text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool parseInt32(const std::string &text, int &value, std::string *error)
{
    size_t i = 0;
    const bool negative = skipSpaceAndSign(text, i);
    if (i >= text.size() || !isDigit(text[i]))
        return fail(error, "invalid stoi argument");
    // The limit is 2147483648, one past INT_MAX, so that "-2147483648" still fits. After the limit
    // is passed the remaining digits are still consumed but no longer added, which keeps the long
    // long from overflowing.
    long long magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (text[i] - '0');
            if (magnitude > 2147483648LL)
                tooLarge = true;
        }
    }
    // A magnitude of 2147483648 is accepted only with a minus sign; the cast then gives INT_MIN.
    if (tooLarge || (!negative && magnitude > INT_MAX))
        return fail(error, "stoi argument out of range");
    value = negative ? int(-magnitude) : int(magnitude);
    return true;
}

bool parseFloat32(const std::string &text, float &value, std::string *error)
{
    size_t i = 0;
    // The sign is read here, so from_chars sees only the unsigned digits, and the minus is applied
    // at the end.
    const bool negative = skipSpaceAndSign(text, i);
    // The longest prefix of the form digits [. digits] [e [sign] digits].
    const size_t start = i;
    bool anyDigit = false;
    // nonZeroDigit tells a true zero such as "0.000" apart from a value that underflowed to zero
    // or below FLT_MIN.
    bool nonZeroDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        anyDigit = true;
        nonZeroDigit = nonZeroDigit || text[i] != '0';
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            anyDigit = true;
            nonZeroDigit = nonZeroDigit || text[i] != '0';
        }
    }
    if (!anyDigit)
        return fail(error, "invalid stof argument");
    // The exponent is taken only when a digit follows it, so "1e" and "1e+" both read as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    float result = 0.0f;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, result,
                                           std::chars_format::general);
    (void)end;
    // "1e-40" has a non-zero digit but lands below FLT_MIN, so it counts as out of range; "0e-40"
    // has no non-zero digit and reads as 0.
    if (ec == std::errc::result_out_of_range || std::isinf(result)
        || (nonZeroDigit && std::fabs(result) < FLT_MIN))
        return fail(error, "stof argument out of range");
    if (ec != std::errc())
        return fail(error, "invalid stof argument");
    value = negative ? -result : result;
    return true;
}

bool copyCapped(char *dest, const std::string &text, size_t maxBytes)
{
    // dest must hold maxBytes + 1 bytes, because the terminating zero goes after at most maxBytes
    // copied bytes.
    size_t n = text.size();
    const bool cut = n > maxBytes;
    if (cut) {
        n = maxBytes;
        // Never split a character: step back over continuation bytes to the start of the one cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
    return cut;
}

} // namespace vxkit
