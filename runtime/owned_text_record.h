#pragma once
// OwnedTextRecord: a small record with a text of its own, used by the user interface and the
// material processing layer (which allocate it under their own labels). Copies duplicate the
// text, so every record frees only what it owns. The text lives under Label66.

#include <cstdint>

struct OwnedTextRecord {
    static constexpr int32_t InitialTypeCode = 11;

    uint32_t words[4];
    int32_t typeCode;
    int32_t numbers[3];
    uint16_t shortA;
    uint16_t shortB;
    char* text;  // owned heap copy, or null
    int32_t value;
    uint8_t flag;

    explicit OwnedTextRecord(int32_t initialValue = 0) { Init(initialValue); }
    OwnedTextRecord(const OwnedTextRecord& other) { CopyConstruct(other); }
    OwnedTextRecord& operator=(const OwnedTextRecord& other)
    {
        Assign(other);
        return *this;
    }
    ~OwnedTextRecord() { Destroy(); }

    // Every field zero, the type code 11, value, and no text.
    void Init(int32_t initialValue);
    // Every field of other, with a copy of its text.
    void CopyConstruct(const OwnedTextRecord& other);
    // As CopyConstruct after freeing this record's text; assigning a record to itself keeps it.
    void Assign(const OwnedTextRecord& other);
    void Destroy();

    // Replaces the text with a copy of newText (null for none).
    void SetText(const char* newText);
};
