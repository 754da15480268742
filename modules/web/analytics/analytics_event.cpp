#include "modules/web/analytics/analytics_event.h"

#include <cstdio>
#include <cstring>

#include "serialize/json_write.h"

namespace {

LabelledString NameText(const char* name)
{
    LabelledString text(Label66);
    text.Assign(name, static_cast<uint32_t>(std::strlen(name)));
    return text;
}

}  // namespace

AnalyticsEvent::AnalyticsEvent(const char* typeName, int32_t kind) : typeName(typeName), kind(kind) {}

void AnalyticsEvent::WriteJson(JsonWrite& writer) const
{
    writer.TransferUInt64(timestamp, AnalyticsJsonName::Timestamp);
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
    JsonWrite writer(0);
    if (dataFormat == 0) {
        writer.TransferString(typeName, AnalyticsJsonName::Type);
        WriteJson(writer);
    } else {
        writer.TransferString(FormattedTypeName(typeName.c_str(), dataFormat, number), AnalyticsJsonName::Type);
        writer.WriteField(AnalyticsJsonName::Message, 0, [&] { WriteJson(writer); });
    }
    writer.ToText(out, false);
}

// ---- Parameters ---------------------------------------------------------------------------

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

AnalyticsParamValue& AnalyticsParams::FindOrInsert(const LabelledString& name)
{
    return byName.try_emplace(name).first->second;
}

void AnalyticsParams::Insert(const LabelledString& name, const AnalyticsParamValue& value)
{
    ++count;
    byName.insert_or_assign(name, value);
    order.insert_or_assign(static_cast<int32_t>(count), name);
}

void AnalyticsParams::WriteMembers(JsonWrite& writer)
{
    for (const auto& [number, name] : order) {
        const AnalyticsParamValue& value = FindOrInsert(name);
        const char* const member = name.Data();
        switch (value.kind) {
        case AnalyticsParamKind::Int32:
            writer.TransferInt32(value.number.int32Value, member);
            break;
        case AnalyticsParamKind::UInt32:
            writer.TransferUInt32(value.number.uint32Value, member);
            break;
        case AnalyticsParamKind::UInt64:
            writer.TransferUInt64(value.number.uint64Value, member);
            break;
        case AnalyticsParamKind::Double:
            writer.TransferDouble(value.number.doubleValue, member);
            break;
        case AnalyticsParamKind::Bool:
            writer.WriteField(member, 0, [&] { writer.Current().SetBool(value.number.boolValue != 0); });
            break;
        case AnalyticsParamKind::String:
            writer.WriteField(member, 0, [&] {
                writer.Current().SetString(value.text.Data(), value.text.Length(), writer.Allocator());
            });
            break;
        }
    }
}

// ---- Records --------------------------------------------------------------------------------

AnalyticsCustomEvent::AnalyticsCustomEvent(const char* eventName) : AnalyticsEvent(TypeName, 0), name(eventName) {}

void AnalyticsCustomEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.TransferString(name, AnalyticsJsonName::Name);
    if (!params.Empty())
        writer.WriteField(AnalyticsJsonName::Parameters, 0, [&] { params.WriteMembers(writer); });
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

void AnalyticsTransactionEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.TransferString(productId, AnalyticsJsonName::ProductId);
    writer.TransferDouble(amount, AnalyticsJsonName::Amount);
    writer.TransferString(currency, AnalyticsJsonName::Currency);
    writer.TransferUInt64(transactionId, AnalyticsJsonName::TransactionId);
    writer.WriteField(AnalyticsJsonName::Flag, 0, [&] { writer.Current().SetBool(flag != 0); });
    if (receipt.empty() && signature.empty())
        return;
    writer.WriteField(AnalyticsJsonName::Receipt, 0, [&] {
        if (!receipt.empty())
            writer.TransferString(receipt, AnalyticsJsonName::ReceiptData);
        if (!signature.empty())
            writer.TransferString(signature, AnalyticsJsonName::Signature);
    });
}

AnalyticsUserEvent::AnalyticsUserEvent() : AnalyticsEvent(TypeName, 2) {}

void AnalyticsUserEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    if (!attributeText.empty())
        writer.TransferString(attributeText, AnalyticsJsonName::AttributeText);
    if (!attributeChoice.empty())
        writer.TransferString(attributeChoice, AnalyticsJsonName::AttributeChoice);
    if (attributeNumber != 0)
        writer.TransferUInt32(static_cast<uint32_t>(attributeNumber), AnalyticsJsonName::AttributeNumber);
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

void AnalyticsLoadTimingEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.TransferString(name, AnalyticsJsonName::Name);
    for (int32_t index = 0; index < 4; ++index)
        writer.TransferUInt64(static_cast<uint64_t>(values[index]), AnalyticsJsonName::LoadValues[index]);
}
