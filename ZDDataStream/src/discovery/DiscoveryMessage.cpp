/*
 * Reads and writes the discovery datagram and turns a reply's items into a NetDeviceEntry.
 * parseDiscoveryDatagram checks the 12-byte header, decodes the payload with fromUtf8 and splits
 * it into key/value items. find and intValue look items up. entryFromSearchReply and
 * entryFromBaseReply copy the values into the packed record through SET_FIELD, putting fixed
 * defaults in place of absent network keys. toUtf8 runs the other way, for numbers and for
 * outgoing and logged text.
 */
#include "DiscoveryMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zds {
namespace {

// Copies `text` into a text field of the packed record, cut so that the terminator fits.
#define SET_FIELD(record, field, text) zddsSetPackedText((record).field, sizeof (record).field, (text))

// The fallback replaces only an absent key; a key that is present with an empty value stays empty.
std::u16string valueOr(const DiscoveryMessage &m, const char *key, const char16_t *fallback)
{
    const std::u16string *value = m.find(key);
    return value ? *value : std::u16string(fallback);
}

// One key per text field, so both reply kinds share fillTexts with different key sets.
struct TextKeys
{
    const char *product, *firmware, *decoder, *hardware, *serial, *oem, *date;
};

void fillTexts(NetDeviceEntry &e, const DiscoveryMessage &m, const TextKeys &k)
{
    SET_FIELD(e, productName, valueOr(m, k.product, u""));
    SET_FIELD(e, firmwareVersion, valueOr(m, k.firmware, u""));
    SET_FIELD(e, decoderVersion, valueOr(m, k.decoder, u""));
    SET_FIELD(e, hardwareVersion, valueOr(m, k.hardware, u""));
    SET_FIELD(e, serialNumber, valueOr(m, k.serial, u""));
    SET_FIELD(e, oemSerialNumber, valueOr(m, k.oem, u""));
    SET_FIELD(e, manufacturingDate, valueOr(m, k.date, u""));
}

} // namespace

// The key is widened byte by byte, so only ASCII keys compare. The first item with an equal key
// wins, and later duplicates are never seen.
const std::u16string *DiscoveryMessage::find(const char *key) const
{
    const std::u16string wanted(key, key + std::strlen(key));
    for (const auto &item : items)
        if (item.first == wanted)
            return &item.second;
    return nullptr;
}

// strtol takes an optional sign and leading digits. "8080x" gives 8080, while a present value with
// no digits gives 0, not the fallback.
int DiscoveryMessage::intValue(const char *key, int fallback) const
{
    const std::u16string *value = find(key);
    if (!value)
        return fallback;
    const std::string text = toUtf8(*value);
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// need is the sequence length the lead byte announces, and 0 for a byte that cannot start one. A
// failed sequence emits U+FFFD and advances a single byte, so the bytes after it are tried again
// as leads.
std::u16string fromUtf8(const char *data, size_t size)
{
    std::u16string out;
    out.reserve(size);
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            const size_t need = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            if (need && i + need <= size) {
                // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
                // for four. E2 82 AC builds 0x2, then 0x82, then 0x20AC.
                uint32_t v = c & (0xFF >> (need + 1));
                bool ok = true;
                for (size_t j = 1; j < need && ok; ++j) {
                    ok = (p[i + j] & 0xC0) == 0x80;
                    v = (v << 6) | (p[i + j] & 0x3F);
                }
                // These minimums reject overlong forms, and the range tests reject surrogates and
                // values above U+10FFFF.
                const uint32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (ok && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        // Values above the BMP become a surrogate pair. U+1F600 gives 0xF600 after the
        // subtraction, hence D83D then DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// A well-formed high/low pair joins into one code point. Any lone surrogate is written as U+FFFD
// instead of being encoded directly.
std::string toUtf8(const std::u16string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Rejects without touching `out`; only a valid header clears and refills it. Bytes after the
// declared payload are ignored.
bool parseDiscoveryDatagram(const uint8_t *data, size_t size, DiscoveryMessage &out)
{
    if (!data || size < 12)
        return false;
    static const char magic[] = "QOMRAX";
    for (int i = 0; i < 6; ++i) {
        const unsigned char c = data[i];
        // Lowercase letters are raised before comparing, so "qomrax" is accepted as well.
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != static_cast<unsigned char>(magic[i]))
            return false;
    }
    if (data[6] != kDiscoveryVersion)
        return false;
    // Big-endian: bytes 00 00 00 14 give a length of 20. Because size is at least 12 here, size -
    // 12 cannot wrap.
    const uint32_t length = (uint32_t(data[8]) << 24) | (uint32_t(data[9]) << 16) | (uint32_t(data[10]) << 8) | data[11];
    if (length < 12 || length > size - 12)
        return false;
    out.command = data[7];
    out.items.clear();
    const std::u16string text = fromUtf8(reinterpret_cast<const char *>(data + 12), length);
    size_t start = 0;
    // The final pass runs with start equal to the size and ends when start passes it. Empty items
    // from ";;" or a trailing ';' are skipped.
    while (start <= text.size()) {
        size_t end = text.find(u';', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string item = text.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find(u'=');
            std::u16string key = item.substr(0, eq);
            std::u16string value;
            if (eq != std::u16string::npos) {
                const size_t second = item.find(u'=', eq + 1);
                // "a=b=c" gives key "a" and value "b"; text after a second '=' is dropped.
                value = item.substr(eq + 1, second == std::u16string::npos ? std::u16string::npos : second - eq - 1);
            }
            out.items.emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return true;
}

// The length field is the payload's byte count, big-endian, so a 17-byte payload writes 00 00 00
// 11.
std::vector<uint8_t> buildDiscoveryDatagram(uint8_t command, const std::string &payload)
{
    std::vector<uint8_t> out = {'Q', 'O', 'M', 'R', 'A', 'X', kDiscoveryVersion, command};
    const auto n = static_cast<uint32_t>(payload.size());
    out.push_back(static_cast<uint8_t>(n >> 24));
    out.push_back(static_cast<uint8_t>(n >> 16));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Absent network keys take the defaults shown, and a missing port or DHCP flag reads as 0.
NetDeviceEntry entryFromSearchReply(const DiscoveryMessage &m)
{
    NetDeviceEntry e{};
    fillTexts(e, m, {"Product Name", "Firmware Version", "Decoder Version", "Hardware Version", "Serial Number",
                     "OEM Serial Number", "Manufacturing Date"});
    SET_FIELD(e, ipAddress, valueOr(m, "Ip Address", u"0.0.0.0"));
    SET_FIELD(e, subnetMask, valueOr(m, "SubNetmask", u"255.255.255.0"));
    SET_FIELD(e, gatewayAddress, valueOr(m, "Gateway Address", u"0.0.0.0"));
    SET_FIELD(e, macAddress, valueOr(m, "MAC Address", u""));
    e.tcpPort = m.intValue("Tcp Port Number", 0);
    e.useDhcp = static_cast<uint8_t>(m.intValue("Use DHCP", 0));
    return e;
}

NetDeviceEntry entryFromBaseReply(const DiscoveryMessage &m)
{
    NetDeviceEntry e{};
    fillTexts(e, m, {"Gun Product Name", "Gun Firmware Version", "Gun Decoder Version", "Gun Hardware Version",
                     "Gun Serial Number", "Gun OEM Serial Number", "Gun Manufacturing Date"});
    // When "Base Som" is zero and the handheld's product name is empty, the base station's own
    // texts fill the identity fields.
    const bool som = m.intValue("Base Som", 0) != 0;
    if (!som && zddsPackedText(e.productName, sizeof e.productName).empty()) {
        // A base station without its handheld names itself; the decoder is always the handheld's.
        NetDeviceEntry base{};
        fillTexts(base, m, {"Base Product Name", "Base Firmware Version", "Gun Decoder Version",
                            "Base Hardware Version", "Base Serial Number", "Base OEM Serial Number",
                            "Base Manufacturing Date"});
        std::memcpy(e.productName, base.productName, sizeof e.productName);
        std::memcpy(e.firmwareVersion, base.firmwareVersion, sizeof e.firmwareVersion);
        std::memcpy(e.hardwareVersion, base.hardwareVersion, sizeof e.hardwareVersion);
        std::memcpy(e.serialNumber, base.serialNumber, sizeof e.serialNumber);
        std::memcpy(e.oemSerialNumber, base.oemSerialNumber, sizeof e.oemSerialNumber);
        std::memcpy(e.manufacturingDate, base.manufacturingDate, sizeof e.manufacturingDate);
    }
    // Address fields always come from the base keys. Only the port switches to the handheld's key
    // when "Base Som" is non-zero.
    SET_FIELD(e, ipAddress, valueOr(m, "Base Ip Address", u"0.0.0.0"));
    SET_FIELD(e, subnetMask, valueOr(m, "Base SubNetmask", u"255.255.255.0"));
    SET_FIELD(e, gatewayAddress, valueOr(m, "Base Gateway Address", u"0.0.0.0"));
    SET_FIELD(e, macAddress, valueOr(m, "Base MAC Address", u""));
    e.tcpPort = som ? m.intValue("Gun Tcp Port Number", 0) : m.intValue("Base Tcp Port Number", 0);
    e.useDhcp = static_cast<uint8_t>(m.intValue("Base Use DHCP", 0));
    return e;
}

} // namespace zds
