#include "device/ImageExtRecord.h"

#include <cstring>

namespace {

constexpr int kMaxNumberChars = 11;

// Walks the text; every read fails once it would leave the text or meets a malformed field.
class ExtReader
{
public:
    ExtReader(const char *text, int len) : m_text(text), m_len(len) {}

    // The number in front of the next `letter`, read like atoi; the letter is consumed.
    bool number(char letter, int &out)
    {
        const int end = find(letter);
        if (end < 0 || end - m_pos > kMaxNumberChars)
            return false;
        out = atoiLike(m_text + m_pos, end - m_pos);
        m_pos = end + 1;
        return true;
    }

    // The text up to the next 'G', at most maxLen bytes; the 'G' is consumed.
    bool textField(int maxLen, QString &out)
    {
        const int end = find('G');
        if (end < 0 || end - m_pos > maxLen)
            return false;
        out = QString::fromUtf8(m_text + m_pos, end - m_pos);
        m_pos = end + 1;
        return true;
    }

    void skipOne()
    {
        if (m_pos < m_len)
            ++m_pos;
    }

private:
    int find(char letter) const
    {
        const void *hit = m_pos < m_len ? std::memchr(m_text + m_pos, letter, size_t(m_len - m_pos)) : nullptr;
        return hit ? int(static_cast<const char *>(hit) - m_text) : -1;
    }

    static int atoiLike(const char *s, int n)
    {
        int i = 0;
        while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
            ++i;
        bool negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        long long v = 0; // at most 11 digits: no overflow here
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            v = v * 10 + (s[i] - '0');
        return int(static_cast<unsigned int>(negative ? -v : v));
    }

    const char *m_text;
    int m_len;
    int m_pos = 0;
};

bool readRecord(int version, ExtReader &in, ImageExtRecord &r)
{
    if (version >= 5
        && !(in.number('C', r.c) && in.number('X', r.x) && in.number('D', r.d) && in.number('A', r.a)
             && in.number('Q', r.q)))
        return false;
    if (!in.number('M', r.m) || !in.number('S', r.s))
        return false;
    if (version >= 3) {
        int p = 0;
        int length = 0;
        QString text;
        if (!in.number('P', p) || !in.number('L', length))
            return false;
        // The record text holds at most L bytes, rounded down to an even count.
        const int maxLen = length < 0 ? 0 : length - length % 2;
        if (!in.textField(maxLen, text))
            return false;
        r.p = p;
        r.halfLength = length / 2;
        r.text = text;
    }
    int *pairs[4][2] = {{&r.w1, &r.h1}, {&r.w2, &r.h2}, {&r.w3, &r.h3}, {&r.w4, &r.h4}};
    for (int i = 0; i < 4; ++i) {
        if (!in.number('W', *pairs[i][0]) || !in.number('H', *pairs[i][1]))
            return false;
        if (i < 3)
            in.skipOne();
    }
    return true;
}

} // namespace

void parseImageExtRecords(int version, const char *text, int len, ImageExtRecordSet *set)
{
    if (!set)
        return;
    if (!text || len < 0)
        len = 0;
    ExtReader in(text ? text : "", len);
    int count = 1;
    if (version >= 4 && !in.number('N', count)) {
        set->count = 0;
        return;
    }
    if (count > ImageExtRecordSet::kMaxRecords)
        count = ImageExtRecordSet::kMaxRecords;
    set->count = count;
    for (int i = 0; i < count; ++i) {
        // A record is only kept whole: a broken one leaves the set as it was before it.
        ImageExtRecord record = set->records[i];
        if (!readRecord(version, in, record)) {
            set->count = i;
            return;
        }
        set->records[i] = record;
    }
}

void parseImageExtRecords(int version, const char *text, ImageExtRecordSet *set)
{
    parseImageExtRecords(version, text, text ? int(std::strlen(text)) : 0, set);
}
