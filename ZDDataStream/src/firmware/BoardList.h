#pragma once
// The board lists a device reports with "BPIQRY" (its base) and "HPIQRY" (its main unit): one
// board a line, fields separated by ',', lines ending CR LF. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace zds {

struct BoardBlock {
    uint32_t type = 0;      // 1 boot, 2 kern, 3 flah, 4 appl; other tags keep their four bytes (little-endian)
    uint32_t number = 0;    // after '-', 0 when none
    std::string name;       // the entry's name without its tag
};

struct BoardFlagged {
    std::string text;
    uint32_t code = 0;      // code lists: the hexadecimal value
    bool flagged = false;   // set unless the entry is "0"
};

struct Board {
    std::string name;
    std::string version;
    std::string code;       // the four-character field, kept
    std::vector<BoardBlock> blocks;          // list A, then list B
    std::vector<BoardFlagged> subItems;      // sub-item i belongs to blocks[i]
    std::vector<BoardFlagged> codes;
};

using BoardList = std::vector<Board>;

// Longest line that is read; longer lines and lines with fewer than 4 commas are skipped, as is
// text after the last CR LF.
constexpr size_t kMaxBoardLine = 511;

BoardList parseBoardList(const std::string &text);

// The value of the leading hexadecimal digits of text[0, n) ("1A2Bx" 0x1A2B, "x1" 0).
uint32_t leadingHex(const char *text, size_t n);

// Versions compare over their first 8 bytes (as strncmp does): <0, 0, >0.
int compareVersion8(const std::string &a, const std::string &b);

} // namespace zds
