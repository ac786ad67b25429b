/*
 * Turns the board-list text a device reports into Board records. parseBoardList cuts the text into
 * CR LF lines and splits each line on commas. The comma count decides which fields hold block
 * lists and which hold flagged sub-item and code lists. appendBlocks and flaggedList split those
 * fields on '|', leadingHex reads the hexadecimal codes, and compareVersion8 compares versions. No
 * state is shared, so any thread may call them.
 */
#include "BoardList.h"

#include <cstring>

namespace zds {
namespace {

// Always returns at least one part: "a||b" gives "a", "", "b", and an empty text gives one empty
// part.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool allDigits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

uint32_t decimal(const std::string &digits)
{
    uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + uint32_t(c - '0');
        // The value is checked after each digit in 64 bits, so long inputs saturate at 0xFFFFFFFF
        // instead of wrapping.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return uint32_t(value);
}

void appendBlocks(const std::string &field, std::vector<BoardBlock> &out)
{
    if (field.empty())
        return;
    for (const std::string &entry : split(field, '|')) {
        BoardBlock block;
        std::string name = entry;
        // A number is taken only when everything after the last '-' is digits: "mainappl-3" gives
        // number 3 and the name "mainappl", but "main-x" stays whole.
        const size_t dash = name.rfind('-');
        if (dash != std::string::npos && allDigits(name.substr(dash + 1))) {
            block.number = decimal(name.substr(dash + 1));
            name.resize(dash);
        }
        // A name shorter than its four-character tag stops the whole field; blocks already
        // appended stay.
        if (name.size() < 4)
            return;   // ends the list
        const std::string tag = name.substr(name.size() - 4);
        static const char *const tags[] = {"boot", "kern", "flah", "appl"};
        for (uint32_t i = 0; i < 4; ++i)
            if (tag == tags[i])
                block.type = i + 1;
        // An unknown tag keeps its four bytes in host byte order as the type.
        if (block.type == 0)
            std::memcpy(&block.type, tag.data(), 4);
        name.resize(name.size() - 4);
        block.name = name;
        out.push_back(block);
    }
}

std::vector<BoardFlagged> flaggedList(const std::string &field, bool codes)
{
    std::vector<BoardFlagged> out;
    if (field.empty())
        return out;
    for (const std::string &entry : split(field, '|')) {
        BoardFlagged item;
        item.text = entry;
        // Only an empty entry or exactly "0" is unflagged; "00" is flagged.
        item.flagged = !entry.empty() && entry != "0";
        if (codes)
            item.code = leadingHex(entry.data(), entry.size());
        out.push_back(item);
    }
    return out;
}

} // namespace

BoardList parseBoardList(const std::string &text)
{
    BoardList boards;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;   // a line without its CR LF is not read
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        // start has already moved past this line, so skipping it still reads the next one.
        if (line.size() > kMaxBoardLine)
            continue;
        const std::vector<std::string> fields = split(line, ',');
        // split returns at least one field, so this subtraction cannot wrap.
        const size_t commas = fields.size() - 1;
        if (commas < 4)
            continue;
        Board board;
        board.name = fields[0];
        board.version = fields[1];
        board.code = fields[2];
        appendBlocks(fields[3], board.blocks);
        // Four commas give two block lists; five give sub-items and codes; six give a second block
        // list, sub-items and codes; seven or more keep only name, version, code and the first
        // block list.
        if (commas == 4) {
            appendBlocks(fields[4], board.blocks);
        } else if (commas == 5) {
            board.subItems = flaggedList(fields[4], false);
            board.codes = flaggedList(fields[5], true);
        } else if (commas == 6) {
            appendBlocks(fields[4], board.blocks);
            board.subItems = flaggedList(fields[5], false);
            board.codes = flaggedList(fields[6], true);
        }
        boards.push_back(board);
    }
    return boards;
}

uint32_t leadingHex(const char *text, size_t n)
{
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Digits past the eighth push the oldest out: "123456789" gives 0x23456789.
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

int compareVersion8(const std::string &a, const std::string &b)
{
    // strncmp stops at the first NUL, so "1.2" sorts before "1.2.3".
    return std::strncmp(a.c_str(), b.c_str(), 8);
}

} // namespace zds
