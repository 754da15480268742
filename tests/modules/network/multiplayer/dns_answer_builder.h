#pragma once
// Test helper: DNS replies written by hand, one answer record each.

#include <cstdint>
#include <string>
#include <vector>

inline void PutName(std::vector<uint8_t>& bytes, const std::string& name)
{
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        bytes.push_back(static_cast<uint8_t>(dot - start));
        bytes.insert(bytes.end(), name.begin() + static_cast<ptrdiff_t>(start), name.begin() + static_cast<ptrdiff_t>(dot));
        start = dot + 1;
    }
    bytes.push_back(0);
}

// A reply to an A query of the host whose one answer is an A record (4 bytes) or a CNAME.
inline std::vector<uint8_t> DnsReply(const std::string& host, uint16_t type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0};
    PutName(bytes, host);
    bytes.insert(bytes.end(), {0, 1, 0, 1});
    bytes.insert(bytes.end(), {0xC0, 0x0C, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0, 60,
                               static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())});
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

inline std::vector<uint8_t> ARecordReply(const std::string& host, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return DnsReply(host, 1, {a, b, c, d});
}

inline std::vector<uint8_t> CnameReply(const std::string& host, const std::string& target)
{
    std::vector<uint8_t> name;
    PutName(name, target);
    return DnsReply(host, 5, name);
}
