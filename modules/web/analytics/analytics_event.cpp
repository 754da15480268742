#include "modules/web/analytics/analytics_event.h"

#include <cstdio>
#include <cstring>

#include "serialize/json_stream_writer.h"

namespace {

LabelledString NameText(const char* name)
{
    LabelledString text(Label66);
    text.Assign(name, static_cast<uint32_t>(std::strlen(name)));
    return text;
}

}  // namespace

AnalyticsEvent::AnalyticsEvent(const char* typeName, int32_t kind) : typeName(typeName), kind(kind) {}

void AnalyticsEvent::WriteJson(JsonStreamWriter& writer) const
{
    writer.UInt64Member(AnalyticsJsonName::Timestamp, timestamp);
}

CoreString AnalyticsEvent::FormattedTypeName(const char* typeName, int32_t dataFormat, int32_t number)
{
    char prefix[32];
    char suffix[32];
    if (number != 0)
        std::snprintf(prefix, sizeof(prefix), "%d.", number);
    else
        prefix[0] = '\0';
    std::snprintf(suffix, sizeof(suffix), ".v%d", dataFormat);
    CoreString text(prefix);
    text += typeName;
    text += suffix;
    return text;
}

void AnalyticsEvent::ToJsonText(CoreString& out, int32_t dataFormat, int32_t number) const
{
    out.clear();
    JsonStreamWriter writer(out);
    writer.StartObject();
    if (dataFormat == 0) {
        writer.StringMember(AnalyticsJsonName::Type, typeName.c_str());
        WriteJson(writer);
    } else {
        writer.StringMember(AnalyticsJsonName::Type, FormattedTypeName(typeName.c_str(), dataFormat, number).c_str());
        writer.Key(AnalyticsJsonName::Message);
        writer.StartObject();
        WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

// ---- Parameters ---------------------------------------------------------------------------

AnalyticsParams::AnalyticsParams(const AnalyticsParams& other)
    : byName(other.byName), count(other.count), size(other.size)
{
    for (const auto& [number, entry] : other.order)
        order.emplace(number, byName.find(entry->first));
}

AnalyticsParams& AnalyticsParams::operator=(const AnalyticsParams& other)
{
    if (this == &other)
        return *this;
    // Swapped maps keep their iterators: the copy's order goes on pointing into its byName.
    AnalyticsParams copy(other);
    byName.swap(copy.byName);
    order.swap(copy.order);
    count = copy.count;
    size = copy.size;
    return *this;
}

bool AnalyticsParams::Add(const char* name, const AnalyticsParamValue& value, uint32_t valueSize)
{
    if (Has(name))
        return false;
    size += static_cast<uint32_t>(std::strlen(name)) + valueSize;
    Insert(NameText(name), value);
    return true;
}

bool AnalyticsParams::AddInt32(const char* name, int32_t value)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::Int32;
    entry.number.int32Value = value;
    return Add(name, entry, 4);
}

bool AnalyticsParams::AddUInt32(const char* name, uint32_t value)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::UInt32;
    entry.number.uint32Value = value;
    return Add(name, entry, 4);
}

bool AnalyticsParams::AddUInt64(const char* name, uint32_t low, uint32_t high)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::UInt64;
    entry.number.uint64Value = (uint64_t(high) << 32) | low;
    return Add(name, entry, 8);
}

bool AnalyticsParams::AddDouble(const char* name, double value)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::Double;
    entry.number.doubleValue = value;
    return Add(name, entry, 8);
}

bool AnalyticsParams::AddBool(const char* name, bool value)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::Bool;
    entry.number.boolValue = value ? 1 : 0;
    return Add(name, entry, 1);
}

bool AnalyticsParams::AddString(const char* name, const char* text)
{
    AnalyticsParamValue entry;
    entry.kind = AnalyticsParamKind::String;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    entry.text.Assign(text, length);
    return Add(name, entry, length);
}

bool AnalyticsParams::Has(const char* name) const
{
    return byName.count(NameText(name)) != 0;
}

AnalyticsParams::ByName::const_iterator AnalyticsParams::Find(const char* name) const
{
    return byName.lower_bound(NameText(name));
}

void AnalyticsParams::Insert(const LabelledString& name, const AnalyticsParamValue& value)
{
    ++count;
    const auto entry = byName.insert_or_assign(name, value).first;
    order.insert_or_assign(static_cast<int32_t>(count), entry);
}

void AnalyticsParams::WriteMembers(JsonStreamWriter& writer) const
{
    for (const auto& [number, entry] : order) {
        const AnalyticsParamValue& value = entry->second;
        writer.Key(entry->first.Data(), entry->first.Length());
        switch (value.kind) {
        case AnalyticsParamKind::Int32: writer.Int32(value.number.int32Value); break;
        case AnalyticsParamKind::UInt32: writer.UInt32(value.number.uint32Value); break;
        case AnalyticsParamKind::UInt64: writer.UInt64(value.number.uint64Value); break;
        case AnalyticsParamKind::Double: writer.Double(value.number.doubleValue); break;
        case AnalyticsParamKind::Bool: writer.Bool(value.number.boolValue != 0); break;
        case AnalyticsParamKind::String: writer.String(value.text.Data(), value.text.Length()); break;
        }
    }
}

// ---- Records --------------------------------------------------------------------------------

AnalyticsCustomEvent::AnalyticsCustomEvent(const char* eventName) : AnalyticsEvent(TypeName, 0), name(eventName) {}

void AnalyticsCustomEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.StringMember(AnalyticsJsonName::Name, name.c_str());
    if (params.Empty())
        return;
    writer.Key(AnalyticsJsonName::Parameters);
    writer.StartObject();
    params.WriteMembers(writer);
    writer.EndObject();
}

AnalyticsTransactionEvent::AnalyticsTransactionEvent(const char* productId, double amount, const char* currency,
                                                     const char* receipt, const char* signature,
                                                     uint64_t transactionId, bool flag)
    : AnalyticsEvent(TypeName, 1),
      productId(productId),
      amount(amount),
      currency(currency),
      transactionId(transactionId),
      flag(flag ? 1 : 0),
      receipt(receipt),
      signature(signature)
{
}

void AnalyticsTransactionEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.StringMember(AnalyticsJsonName::ProductId, productId.c_str());
    writer.DoubleMember(AnalyticsJsonName::Amount, amount);
    writer.StringMember(AnalyticsJsonName::Currency, currency.c_str());
    writer.UInt64Member(AnalyticsJsonName::TransactionId, transactionId);
    writer.BoolMember(AnalyticsJsonName::Flag, flag != 0);
    if (receipt.empty() && signature.empty())
        return;
    writer.Key(AnalyticsJsonName::Receipt);
    writer.StartObject();
    if (!receipt.empty())
        writer.StringMember(AnalyticsJsonName::ReceiptData, receipt.c_str());
    if (!signature.empty())
        writer.StringMember(AnalyticsJsonName::Signature, signature.c_str());
    writer.EndObject();
}

AnalyticsUserEvent::AnalyticsUserEvent() : AnalyticsEvent(TypeName, 2) {}

void AnalyticsUserEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    if (!attributeText.empty())
        writer.StringMember(AnalyticsJsonName::AttributeText, attributeText.c_str());
    if (!attributeChoice.empty())
        writer.StringMember(AnalyticsJsonName::AttributeChoice, attributeChoice.c_str());
    if (attributeNumber != 0)
        writer.UInt32Member(AnalyticsJsonName::AttributeNumber, static_cast<uint32_t>(attributeNumber));
}

AnalyticsLoadTimingEvent::AnalyticsLoadTimingEvent() : AnalyticsEvent(TypeName, 0) {}

void AnalyticsLoadTimingEvent::Set(const char* eventName, int64_t first, int64_t second, int64_t third,
                                   int64_t fourth)
{
    name = eventName;
    values[0] = first;
    values[1] = second;
    values[2] = third;
    values[3] = fourth;
}

void AnalyticsLoadTimingEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.StringMember(AnalyticsJsonName::Name, name.c_str());
    for (int32_t index = 0; index < 4; ++index)
        writer.UInt64Member(AnalyticsJsonName::LoadValues[index], static_cast<uint64_t>(values[index]));
}
