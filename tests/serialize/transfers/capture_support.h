#pragma once
// Captured stored forms: a test compares what the code produces now with a file kept beside
// the tests (tests/serialize/transfers/captures/NAME), byte for byte. With the environment
// variable ENGINE_RECAPTURE=1 the comparison is skipped and the file is (re)written from what
// the code produced, which then has to be reviewed and committed like any other change.
// A missing capture fails the test (and says how to write it), so a capture can never be
// skipped by accident. Binary forms are kept as they are; text forms (JSON, field dumps,
// reference orders) as UTF-8 text ending in a newline.
//
// Names: UNIT.FORM[_VARIANT].EXT, for example Entity.fieldtree.bin (the flat field-tree blob),
// Entity.stream.bin and Entity.stream_swapped.bin (the stream in this machine's and the other
// byte order), Entity.stream_file.bin (file-form references, flag 0x1), Entity.stream_copy.bin
// (the copy form, flag 0x4000), Entity.fields.txt (one line per stored field),
// Entity.remap.txt (the references a remap visits, in order), Entity.stream_byname_FORM.bin
// (what an object writes after reading an older stored form by name) and json_TYPE.json.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifndef TRANSFER_CAPTURE_DIR
#error "TRANSFER_CAPTURE_DIR names the folder of the captured stored forms"
#endif

namespace Capture {

inline bool Recapturing()
{
    const char* value = std::getenv("ENGINE_RECAPTURE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

inline std::string PathOf(const std::string& name) { return std::string(TRANSFER_CAPTURE_DIR) + "/" + name; }

inline bool Load(const std::string& name, std::vector<uint8_t>& out)
{
    std::ifstream file(PathOf(name), std::ios::binary);
    if (!file)
        return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

inline void Store(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file) << "cannot write " << PathOf(name);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << "cannot write " << PathOf(name);
}

// Sixteen bytes from offset as hexadecimal text, for failure messages.
inline std::string HexAround(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::ostringstream text;
    const size_t first = offset >= 8 ? offset - 8 : 0;
    for (size_t index = first; index < bytes.size() && index < first + 16; ++index) {
        char byte[4];
        std::snprintf(byte, sizeof(byte), "%02x", bytes[index]);
        text << (index == offset ? "[" : "") << byte << (index == offset ? "]" : "") << ' ';
    }
    return text.str();
}

// The produced bytes equal the capture NAME (or become it, when recapturing).
inline void ExpectBytes(const std::string& name, const std::vector<uint8_t>& produced)
{
    if (Recapturing()) {
        Store(name, produced);
        return;
    }
    std::vector<uint8_t> captured;
    if (!Load(name, captured)) {
        ADD_FAILURE() << "no capture " << PathOf(name) << "; run the test with ENGINE_RECAPTURE=1 to write it";
        return;
    }
    if (captured == produced)
        return;
    size_t first = 0;
    while (first < captured.size() && first < produced.size() && captured[first] == produced[first])
        ++first;
    ADD_FAILURE() << name << ": the code now produces " << produced.size() << " bytes, the capture holds "
                  << captured.size() << "; first difference at byte " << first << "\n  captured: "
                  << HexAround(captured, first) << "\n  produced: " << HexAround(produced, first);
}

// The same for text: compared whole, shown line by line where they part.
inline void ExpectText(const std::string& name, const std::string& produced)
{
    if (Recapturing()) {
        Store(name, std::vector<uint8_t>(produced.begin(), produced.end()));
        return;
    }
    std::vector<uint8_t> bytes;
    if (!Load(name, bytes)) {
        ADD_FAILURE() << "no capture " << PathOf(name) << "; run the test with ENGINE_RECAPTURE=1 to write it";
        return;
    }
    const std::string captured(bytes.begin(), bytes.end());
    if (captured == produced)
        return;
    std::istringstream capturedLines(captured);
    std::istringstream producedLines(produced);
    std::string capturedLine;
    std::string producedLine;
    uint32_t line = 1;
    while (true) {
        const bool moreCaptured = static_cast<bool>(std::getline(capturedLines, capturedLine));
        const bool moreProduced = static_cast<bool>(std::getline(producedLines, producedLine));
        if (!moreCaptured || !moreProduced || capturedLine != producedLine) {
            ADD_FAILURE() << name << ": first difference on line " << line << "\n  captured: "
                          << (moreCaptured ? capturedLine : "<end>") << "\n  produced: "
                          << (moreProduced ? producedLine : "<end>");
            return;
        }
        ++line;
    }
}

}  // namespace Capture
