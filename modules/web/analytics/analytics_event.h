#pragma once
// Analytics event records: what the runtime knows about one event before it becomes a line of
// JSON text in a batch. Each record has a fixed type text and kind number, a time stamp in
// milliseconds since 1970 (stamped when it is queued) and fields of its own, which it writes
// as the members of one JSON object.
//
// Custom events carry typed parameters (AnalyticsParams) that are written in the order they
// were added, not in name order. Adding a parameter never fails on count or size: the limits
// apply where the event is sent.
//
// Records live on the caller's stack or in a script handle; one thread at a time.

#include <cstdint>
#include <map>

#include "core/containers/core_string.h"
#include "core/containers/labelled_string.h"
#include "core/memory/stl_allocator.h"

class JsonStreamWriter;

// Fixed member names of the JSON objects the records write.
namespace AnalyticsJsonName {
constexpr const char* Type = "type";
constexpr const char* Message = "msg";
constexpr const char* Timestamp = "ts";
constexpr const char* Name = "name";
constexpr const char* Parameters = "custom_params";
constexpr const char* ProductId = "productid";
constexpr const char* Amount = "amount";
constexpr const char* Currency = "currency";
constexpr const char* TransactionId = "transactionid";
constexpr const char* Flag = "flag";
constexpr const char* Receipt = "receipt";
constexpr const char* ReceiptData = "data";
constexpr const char* Signature = "signature";
constexpr const char* AttributeText = "attribute_text";
constexpr const char* AttributeChoice = "attribute_choice";
constexpr const char* AttributeNumber = "attribute_number";
constexpr const char* LoadValues[4] = {"time_1", "time_2", "time_3", "time_4"};
}  // namespace AnalyticsJsonName

class AnalyticsEvent {
public:
    AnalyticsEvent(const char* typeName, int32_t kind);
    virtual ~AnalyticsEvent() = default;
    AnalyticsEvent(const AnalyticsEvent&) = default;
    AnalyticsEvent& operator=(const AnalyticsEvent&) = default;

    // Appends the record's members to the object the writer has open; the base writes the
    // time stamp.
    virtual void WriteJson(JsonStreamWriter& writer) const;

    // The item text of the record: one JSON object. Data format 0: the type member (the
    // type text), then the record's members. Any other format: the type member formatted
    // from the number (when not 0), the type text and the format, and the record's members
    // in one nested object member.
    void ToJsonText(CoreString& out, int32_t dataFormat, int32_t number) const;
    // The type member's value for a data format other than 0.
    static CoreString FormattedTypeName(const char* typeName, int32_t dataFormat, int32_t number);

    CoreString typeName;
    int32_t kind;
    uint64_t timestamp = 0;
};

enum class AnalyticsParamKind : int32_t {
    Int32 = 0,
    UInt32 = 1,
    UInt64 = 2,
    Double = 3,
    Bool = 4,
    String = 5,
};

struct AnalyticsParamValue {
    AnalyticsParamKind kind = AnalyticsParamKind::Int32;
    union {
        int32_t int32Value;
        uint32_t uint32Value;
        uint64_t uint64Value;
        double doubleValue;
        uint8_t boolValue;
    } number{.uint64Value = 0};
    LabelledString text{Label66};
};

class AnalyticsParams {
public:
    using ByName = std::map<LabelledString, AnalyticsParamValue, std::less<LabelledString>,
                            StlAllocator<std::pair<const LabelledString, AnalyticsParamValue>, LabelCoreRecords>>;
    // Each entry of the order points at its parameter in byName, so writing walks no names.
    using Order = std::map<int32_t, ByName::const_iterator, std::less<int32_t>,
                           StlAllocator<std::pair<const int32_t, ByName::const_iterator>, LabelCoreRecords>>;

    AnalyticsParams() = default;
    // A copy's order points into the copy's own byName.
    AnalyticsParams(const AnalyticsParams& other);
    AnalyticsParams& operator=(const AnalyticsParams& other);

    // Each answers false, changing nothing, when the name is present already (any kind).
    bool AddInt32(const char* name, int32_t value);
    bool AddUInt32(const char* name, uint32_t value);
    bool AddUInt64(const char* name, uint32_t low, uint32_t high);
    bool AddDouble(const char* name, double value);
    bool AddBool(const char* name, bool value);
    bool AddString(const char* name, const char* text);

    bool Has(const char* name) const;
    // The first entry whose name is not less than name; end () when none.
    ByName::const_iterator Find(const char* name) const;
    void Insert(const LabelledString& name, const AnalyticsParamValue& value);

    // The parameters as members of the writer's open object, in insertion order.
    void WriteMembers(JsonStreamWriter& writer) const;

    bool Empty() const { return byName.empty(); }
    uint32_t Count() const { return count; }
    uint32_t Size() const { return size; }

private:
    bool Add(const char* name, const AnalyticsParamValue& value, uint32_t valueSize);

    ByName byName;
    Order order;
    uint32_t count = 0;
    uint32_t size = 0;
};

class AnalyticsCustomEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "custom";
    explicit AnalyticsCustomEvent(const char* eventName);
    void WriteJson(JsonStreamWriter& writer) const override;

    CoreString name;
    AnalyticsParams params;
};

class AnalyticsTransactionEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "transaction";
    AnalyticsTransactionEvent(const char* productId, double amount, const char* currency, const char* receipt,
                              const char* signature, uint64_t transactionId, bool flag);
    void WriteJson(JsonStreamWriter& writer) const override;

    CoreString productId;
    double amount;
    CoreString currency;
    uint64_t transactionId;
    int32_t flag;
    CoreString receipt;
    CoreString signature;
};

class AnalyticsUserEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "user_info";
    AnalyticsUserEvent();
    void WriteJson(JsonStreamWriter& writer) const override;

    CoreString attributeText;
    CoreString attributeChoice;
    int32_t attributeNumber = 0;
};

class AnalyticsLoadTimingEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "load_timing";
    AnalyticsLoadTimingEvent();
    void Set(const char* eventName, int64_t first, int64_t second, int64_t third, int64_t fourth);
    void WriteJson(JsonStreamWriter& writer) const override;

    CoreString name;
    int64_t values[4] = {};
};
