/*
 * Gives each distinct message name an id, collects handlers per class index, and folds both into a
 * bit matrix that tells which class listens to which message. Ids come first, because
 * RegisterHandler refuses a descriptor whose id is still negative. Handlers then gather in
 * classHandlers until BuildMatrix fills them up from base classes, checks payload types and closes
 * registration. After that SetHandlerBit changes single bits, while CanHandle goes back to the
 * class entries. Clear empties the table, so the sequence can run again.
 */
#include "objects/message_table.h"

#include <cassert>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/message_descriptor_list.h"
#include "objects/type_registry.h"

namespace {

// Bytes of the buffer the payload-type mismatch report is formatted into.
constexpr size_t MismatchReportBufferSize = 4096;

using DescriptorMap = std::map<CoreString, MessageDescriptor, std::less<>,
                               StlAllocator<std::pair<const CoreString, MessageDescriptor>, Label6>>;

void ReportDeclaredTwice(const char* format, const char* name)
{
    Report(FormatString(format, name).c_str(), 0, "", 0, ReportMode::Error, 0, 0, 0);
}

// The name map of the descriptor list: the descriptors whose alias flag equals aliasWanted,
// one copy per name, the first of each name kept. A later descriptor of the same name is
// compared with the kept one, and each difference is reported on its own.
DescriptorMap BuildNameMap(bool aliasWanted)
{
    DescriptorMap map;
    for (MessageDescriptor& descriptor : GetMessageDescriptorList()) {
        if (descriptor.HasFlag(MessageFlag::Alias) != aliasWanted)
            continue;
        auto found = map.find(descriptor.name);
        if (found == map.end()) {
            // The map holds the descriptor by value, so the id BuildIds writes into it does not
            // reach the static descriptor.
            map.emplace(CoreString(descriptor.name), descriptor);
            continue;
        }
        const MessageDescriptor& first = found->second;
        if (first.parameterType != descriptor.parameterType)
            ReportDeclaredTwice("The message %s is declared twice with different parameters", descriptor.name);
        if (first.scriptArgumentClassName != descriptor.scriptArgumentClassName)
            ReportDeclaredTwice("The message %s is declared twice with different parameters", descriptor.name);
        if (first.flags != descriptor.flags)
            ReportDeclaredTwice("The message %s is declared twice with different options", descriptor.name);
    }
    return map;
}

}  // namespace

MessageTable::MessageTable() : handlerBits(Label6), messages(Label6) {}

// ---- Set-up -------------------------------------------------------------------------------------

void MessageTable::Initialise(const TypeRecord& root)
{
    rootType = &root;
    BuildIds();
}

// Ids depend only on the set of names: a message added renumbers every later name.
void MessageTable::BuildIds()
{
    // Aliases are left out here: they get no entry or number of their own and pick up an id by
    // name in the last loop.
    DescriptorMap byName = BuildNameMap(false);
    messages.Resize(0);
    nameToId.clear();
    messages.Reserve(static_cast<uint32_t>(byName.size()));
    int32_t next = 0;
    // The map yields names in ascending order, so Awake, Start and Update would get 0, 1 and 2.
    // The id goes into the copy before PushBack, which keeps messages[i].id equal to i;
    // BuildMatrix and the queries index by id and rely on that.
    for (auto& [name, copy] : byName) {
        nameToId.emplace(name, next);
        copy.id = next;
        messages.PushBack(copy);
        ++next;
    }
    // The static descriptors, aliases included; a name without an ordinary message keeps its id.
    for (MessageDescriptor& descriptor : GetMessageDescriptorList()) {
        auto found = nameToId.find(descriptor.name);
        if (found != nameToId.end())
            descriptor.id = found->second;
    }
}

// The returned pointer goes into a vector that a later registration may enlarge, so callers use it
// at once and do not keep it.
ClassMessageHandlers* MessageTable::EntryForRegistration(const TypeRecord& classRecord, const char* what)
{
    const char* className = classRecord.name != nullptr ? classRecord.name : "";
    if (matrixBuilt) {
        ReportAt(FormatString("%s of class %s registered after the message matrix was built; it would never be called",
                              what, className)
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    if (!classRecord.HasClassIndex()) {
        ReportAt(FormatString("%s of class %s refused: the class has no class index", what, className).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    // Sizing for the root's whole tree gives classes without handlers an entry as well, which
    // InheritBaseHandlers can then fill. For class index 7 under a root with index 0 and
    // descendantCount 50, rootLast is 49 and needed is 50; without a root, needed would be 8.
    int32_t last = classRecord.classIndex;
    if (rootType != nullptr && rootType->HasClassIndex()) {
        const int32_t rootLast = rootType->classIndex + rootType->descendantCount - 1;
        last = rootLast > last ? rootLast : last;
    }
    const size_t needed = static_cast<size_t>(last) + 1;
    if (classHandlers.size() < needed)
        classHandlers.resize(needed);
    return &classHandlers[static_cast<size_t>(classRecord.classIndex)];
}

void MessageTable::RegisterHandler(const TypeRecord& classRecord, const MessageDescriptor& descriptor,
                                   MessageHandler handler, const TypeRecord* expectedType,
                                   MessagePayloadIgnored ignored)
{
    if (descriptor.id < 0) {
        ReportAt(FormatString("The handler of message %s refused: the message has no id yet", descriptor.name).c_str(),
                 ReportMode::Error);
        return;
    }
    if (ClassMessageHandlers* entry = EntryForRegistration(classRecord, "A message handler"))
        entry->SetHandler(descriptor.id, handler, expectedType, ignored);
}

// No message id is involved here; BuildMatrix decides by MessageFlag::DefaultHandler which
// messages this handler makes the class listen to.
void MessageTable::RegisterDefaultHandler(const TypeRecord& classRecord, MessageHandler handler,
                                          MessageCanHandleQuery canHandle)
{
    if (ClassMessageHandlers* entry = EntryForRegistration(classRecord, "A default message handler"))
        entry->SetDefaultHandler(handler, canHandle);
}

// Inheritance only fills gaps: a class's own handler wins over any base's, and a nearer
// base over a farther one.
void MessageTable::InheritBaseHandlers()
{
    // The outcome does not depend on the order of indices: if a base has already taken over its
    // own bases' handlers, the walk further up finds those gaps filled with the same ones.
    for (size_t index = 0; index < classHandlers.size(); ++index) {
        const TypeRecord* record = TypeRegistry::RecordByIndex(static_cast<uint32_t>(index));
        if (record == nullptr)
            continue;
        for (const TypeRecord* base = record->base; base != nullptr; base = base->base) {
            if (base->HasClassIndex() && static_cast<size_t>(base->classIndex) < classHandlers.size())
                classHandlers[index].InheritFrom(classHandlers[static_cast<size_t>(base->classIndex)]);
        }
    }
}

// Inheritance has to come first, since the loops below look only at a class's own entry.
void MessageTable::BuildMatrix()
{
    InheritBaseHandlers();
    messageCount = static_cast<int32_t>(nameToId.size());
    classCount = static_cast<int32_t>(classHandlers.size());
    handlerBits.Resize(0, false);
    handlerBits.Resize(static_cast<uint32_t>(classCount) * static_cast<uint32_t>(messageCount), false);

    for (int32_t classIndex = 0; classIndex < classCount; ++classIndex) {
        const ClassMessageHandlers& entry = classHandlers[static_cast<size_t>(classIndex)];
        for (int32_t message = 0; message < messageCount; ++message) {
            const MessageDescriptor& descriptor = messages[static_cast<uint32_t>(message)];
            // A class listens through a handler for this message, or through its default handler
            // if the message carries the DefaultHandler flag.
            bool listens = entry.HandlerAt(descriptor.id) != nullptr ||
                           (entry.DefaultHandler() != nullptr && descriptor.HasFlag(MessageFlag::DefaultHandler));
            if (listens) {
                // Null accepts any payload. Otherwise both must be the same record: a handler
                // expecting a base of the payload's type counts as a mismatch too.
                const TypeRecord* expected = entry.ParameterTypeAt(message);
                if (expected != nullptr && expected != descriptor.parameterType) {
                    // Only the bit is withheld; the handler stays in the class's entry.
                    listens = false;
                    char text[MismatchReportBufferSize];
                    FormatToBuffer(text, sizeof(text),
                                   "The handler of message %s for class index %d expects a payload of type %s, but "
                                   "the message carries %s; the handler is not used",
                                   descriptor.name, classIndex, expected->name != nullptr ? expected->name : "",
                                   descriptor.parameterType != nullptr && descriptor.parameterType->name != nullptr
                                       ? descriptor.parameterType->name
                                       : "none");
                    ReportAt(text, ReportMode::Error);
                }
            }
            // With 100 classes, message 3 and class 7 meet at bit 307, which Row::Listens finds as
            // bit 19 of word 9.
            handlerBits.BitAt(static_cast<uint32_t>(message * classCount + classIndex)) = listens;
        }
    }
    matrixBuilt = true;
}

// With both counts at 0 RowOf returns empty rows, and resetting matrixBuilt opens registration
// again.
void MessageTable::Clear()
{
    rootType = nullptr;
    handlerBits.Resize(0, false);
    classHandlers.clear();
    classCount = 0;
    messageCount = 0;
    messages.Resize(0);
    nameToId.clear();
    matrixBuilt = false;
}

// ---- Queries ------------------------------------------------------------------------------------

void MessageTable::SetHandlerBit(uint32_t classIndex, int32_t messageId, bool on)
{
    if (classIndex == static_cast<uint32_t>(UnsetClassIndex))
        return;  // the class of an unregistered component
    const uint32_t columns = static_cast<uint32_t>(classCount);
    // The cast turns a negative id into a large number, so one comparison catches both ends: -1
    // becomes 4294967295. Before BuildMatrix both counts are 0, and a pair that gets this far is
    // reported.
    if (classIndex >= columns || static_cast<uint32_t>(messageId) >= static_cast<uint32_t>(messageCount)) {
        ReportAt(FormatString("SetHandlerBit: class index %u and message id %d lie outside the message matrix "
                              "(%d classes, %d messages)",
                              classIndex, messageId, classCount, messageCount)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    handlerBits.BitAt(static_cast<uint32_t>(messageId) * columns + classIndex) = on;
}

const char* MessageTable::GetMessageName(int32_t messageId) const
{
    assert(static_cast<uint32_t>(messageId) < messages.Size() && "message id out of range");
    return messages[static_cast<uint32_t>(messageId)].name;
}

const TypeRecord* MessageTable::GetParameterType(int32_t messageId) const
{
    assert(static_cast<uint32_t>(messageId) < messages.Size() && "message id out of range");
    return messages[static_cast<uint32_t>(messageId)].parameterType;
}

MessageDescriptor MessageTable::GetMessage(int32_t messageId) const
{
    assert(static_cast<uint32_t>(messageId) < messages.Size() && "message id out of range");
    return messages[static_cast<uint32_t>(messageId)];
}

// Asks the class's entry and not the matrix, so a bit changed by SetHandlerBit does not alter the
// answer. It can be used before BuildMatrix, though inherited handlers are still missing then.
bool MessageTable::CanHandle(NativeObject* receiver, uint32_t classIndex, int32_t messageId) const
{
    if (classIndex >= classHandlers.size() || static_cast<uint32_t>(messageId) >= messages.Size())
        return false;
    return classHandlers[classIndex].CanHandle(receiver, messages[static_cast<uint32_t>(messageId)]);
}
