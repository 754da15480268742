/*
 * Carries values between a test and the transfer routines in three ways. On the stream path, a
 * test builds bytes with StoredBytes and hands them to TagStreamReader, or lets TagStreamWriter
 * produce bytes to compare. On the named path, the NamedField helpers build a tree that
 * FakeNamedReader walks with a stack of open fields, so each field or array that was opened must
 * be closed in reverse order. TagFieldTreeBuilder takes no values in; it only logs the calls in
 * the order they came.
 */
#pragma once
// Test fixture: the smallest transfer contexts the TagLayerManager routines run against, over
// the stand-ins of tests/core/containers/fake_transfer_contexts.h, plus a builder of stored
// bytes in either byte order.
// - TagStreamReader / TagStreamWriter add the string members, Align (to a multiple of 4 of
//   the whole buffer) and the writer's flags.
// - FakeNamedReader reads by name from a tree of stored values: a field holds a text, a
//   32-bit value or children; an array's children are its elements. It counts open frames
//   so that a test can check they are balanced.
// - TagFieldTreeBuilder records the string fields, versions and alignments as well.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "tests/core/containers/fake_transfer_contexts.h"

// Stored stream bytes: 32-bit values and strings (count, bytes, zero padding to 4).
class StoredBytes {
public:
    // The byte order is fixed for the whole buffer. It has to match how the reader under test is
    // set up, plain or swapped, or the counts come out reversed.
    explicit StoredBytes(bool bigEndian) : bigEndian(bigEndian) {}

    StoredBytes& U32(uint32_t value)
    {
        // Big-endian shifts by 24, 16, 8 and 0, little-endian by 0, 8, 16 and 24. So 0x01020304 is
        // stored as 01 02 03 04 or as 04 03 02 01.
        for (int index = 0; index < 4; ++index)
            bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * index : 8 * index)));
        return *this;
    }
    StoredBytes& Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        // Pads to the end of the whole buffer, which equals padding the text as long as the buffer
        // was aligned before. "Tag" gives a count of 3, three bytes and one zero, 8 bytes in all;
        // an empty text gives just its count.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StoredBytes& Texts(const std::vector<std::string>& texts)
    {
        U32(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    bool bigEndian;
};

class TagStreamReader : public FakeStreamReader {
public:
    using FakeStreamReader::FakeStreamReader;

    void TransferString(TempString& text)
    {
        // Stays 0 if the count can't be read, so that the text then comes out empty.
        uint32_t count = 0;
        Read32(count);
        ReadText(text, count);
    }
    void TransferStringSwapped(TempString& text)
    {
        uint32_t count = 0;
        ReadSwapped32(count);
        ReadText(text, count);
    }
    void Align()
    {
        // Rounds up to the next multiple of 4: position 5 becomes 8, and 8 stays 8.
        const size_t aligned = (position + 3) & ~size_t{3};
        // The padding itself may be cut off. Then the read fails and the position stops at the
        // end, so BytesRemaining can't wrap below zero.
        if (aligned > data.size()) {
            failed = true;
            position = data.size();
            return;
        }
        position = aligned;
    }
    // A test uses this to check both that nothing failed and that no stored byte was left unread.
    bool ConsumedAll() const { return !failed && position == data.size(); }

private:
    void ReadText(TempString& text, uint32_t count)
    {
        text.clear();
        // The count is checked against the bytes left before the resize, so a corrupt count such
        // as 0xFFFFFFFF fails the read instead of asking for that much memory. The text was
        // cleared before, so a failure leaves it empty rather than holding its old value.
        if (count > BytesRemaining()) {
            FailRead();
            return;
        }
        text.resize(count);
        ReadBytes(text.data(), count);
    }
};

class TagStreamWriter : public FakeStreamWriter {
public:
    TagStreamWriter(bool bigEndian, uint32_t flags) : FakeStreamWriter(bigEndian), flags(flags) {}

    // Writes the count and the bytes but no padding; the routine under test has to call Align
    // itself, and a missing call shows in the bytes.
    void TransferString(const CoreString& text)
    {
        Write32(static_cast<uint32_t>(text.size()));
        for (const char character : text)
            Write8(static_cast<uint8_t>(character));
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            Write8(0);
    }
    uint32_t Flags() const { return flags; }

private:
    uint32_t flags;
};

// One stored field for FakeNamedReader.
struct NamedField {
    std::string name;
    std::string type;
    std::string text = {};
    uint32_t value = 0;
    std::vector<NamedField> children = {};
    bool isArray = false;
    std::optional<int32_t> storedCount = {};  // arrays: a stored count other than the element count
    int32_t version = 1;
};

// A string field, a 32-bit field, an array of elements and a container field around one.
inline NamedField StringField(const std::string& name, const std::string& text)
{
    return NamedField{name, CommonString::String, text};
}
// A sequence is two levels deep: the named field has one child, the array, and the array holds the
// elements. A storedCount can claim more or fewer elements than there are, to test a reader
// against a false count.
inline NamedField SequenceField(const std::string& name, std::vector<NamedField> elements,
                                std::optional<int32_t> storedCount = {})
{
    NamedField array{CommonString::Array, CommonString::Array};
    array.children = std::move(elements);
    array.isArray = true;
    array.storedCount = storedCount;
    NamedField field{name, CommonString::Vector};
    field.children.push_back(std::move(array));
    return field;
}
inline NamedField StringSequenceField(const std::string& name, const std::vector<std::string>& texts,
                                      std::optional<int32_t> storedCount = {})
{
    std::vector<NamedField> elements;
    for (const std::string& text : texts)
        elements.push_back(StringField(CommonString::Data, text));
    return SequenceField(name, std::move(elements), storedCount);
}

// The frames point into the reader's own root tree, so the tree must not change while fields are
// open. The counters hold the next element of each open array, innermost last.
class FakeNamedReader {
public:
    using ConversionFunction = bool (*)(void* destination, FakeNamedReader& context);

    FakeNamedReader(NamedField root, uint32_t bytesRemaining) : root(std::move(root)), bytesRemaining(bytesRemaining) {}

    // Answers 0 when nothing was found, -1 when the name was found with another type, 2 when the
    // stored type is UInt32 and 1 otherwise. Any answer but 0 has opened a frame, -1 included, so
    // the caller owes an EndField.
    int32_t FindField(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreType)
    {
        if (conversion != nullptr)
            *conversion = nullptr;
        // The first call opens the root whatever name and type it asks for.
        if (frames.empty()) {
            frames.push_back(&root);
            return 1;
        }
        const NamedField* parent = frames.back();
        const NamedField* match = nullptr;
        if (parent->isArray) {
            // Elements share one name, so they are told apart by order: each call takes the next
            // one, and after the last the answer is 0. The counter exists only for arrays opened
            // with BeginArray.
            size_t& counter = counters.back();
            if (name == std::string(CommonString::Data) && counter < parent->children.size())
                match = &parent->children[counter++];
        } else {
            for (const NamedField& child : parent->children) {
                if (child.name == name) {
                    match = &child;
                    break;
                }
            }
        }
        if (match == nullptr)
            return 0;
        frames.push_back(match);
        // The frame is already open here and an array's counter has moved on, so an element of the
        // wrong type is passed over once closed and not offered again.
        if (!ignoreType && match->type != typeName)
            return -1;
        return match->type == CommonString::UInt32 ? 2 : 1;
    }
    void EndField() { frames.pop_back(); }
    bool BeginArray(const char* name, const char* typeName, int32_t& count)
    {
        // Only a missing field stops the array from opening, and then no EndArray is due.
        if (FindField(name, typeName, nullptr, false) == 0)
            return false;
        const NamedField* array = frames.back();
        count = array->storedCount.value_or(static_cast<int32_t>(array->children.size()));
        counters.push_back(0);
        return true;
    }
    void EndArray()
    {
        // Removes the two things BeginArray added, its counter and its frame.
        counters.pop_back();
        frames.pop_back();
    }
    void ReadU32(uint32_t& out) { out = frames.back()->value; }
    void TransferStringField(TempString& text, const char* name)
    {
        const int32_t found = FindField(name, CommonString::String, nullptr, false);
        // A missing field leaves the text as it was and has no frame to close. A field of another
        // type also leaves the text alone, but its frame is closed below.
        if (found == 0)
            return;
        if (found > 0)
            text.assign(frames.back()->text.c_str(), frames.back()->text.size());
        EndField();
    }
    bool VersionEquals(int32_t version) const { return frames.back()->version == version; }
    // The number is fixed by the constructor and doesn't fall as values are read; after a failure
    // it is 0.
    uint32_t BytesRemaining() const { return failed ? 0 : bytesRemaining; }
    void FailRead() { failed = true; }
    MemoryLabel Label() const { return LabelCoreRecords; }

    // An open array counts twice, by its frame and its counter. Balanced use, with the root closed
    // too, brings this back to 0.
    size_t OpenFrames() const { return frames.size() + counters.size(); }
    bool failed = false;

private:
    NamedField root;
    uint32_t bytesRemaining;
    std::vector<const NamedField*> frames;
    std::vector<size_t> counters;
};

class TagFieldTreeBuilder : public FakeFieldTreeBuilder {
public:
    void SetVersion(int32_t version) { calls.push_back("Version " + std::to_string(version)); }
    void Align() { calls.push_back("Align"); }
    // The text itself is ignored, and the meta flags are logged only when they are not zero:
    // "String name" or "String name meta 1".
    void TransferStringField(CoreString&, const char* name, uint32_t metaFlags)
    {
        calls.push_back(std::string("String ") + name + (metaFlags != 0 ? " meta " + std::to_string(metaFlags) : ""));
    }
};
