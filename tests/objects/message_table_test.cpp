/*
 * Checks how messages get their numbers and how the message table decides which handler receives a
 * message. The first tests work on the process-wide descriptor list: they append descriptors,
 * renumber with Clear and Initialise, and read the ids written back into the descriptors. The
 * later ones register handlers in a fixture's RegisterHandlers, which runs during set-up before
 * the handler matrix is built, then send messages to entities and read HandlerLog. The list and
 * the table outlive a single test, so whatever a test appends has to be taken out again.
 */
#include "objects/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "objects/message_catalogue.h"
#include "objects/message_descriptor_list.h"
#include "objects/message_sending.h"
#include "objects/non_object_types.h"
#include "objects/transform/anchored_transform.h"
#include "tests/objects/entity_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The catalogue as the list holds it: the list's first MessageCatalogueCount entries, in list
// order (tests may append messages of their own after them).
std::vector<const MessageDescriptor*> Catalogue()
{
    std::vector<const MessageDescriptor*> catalogue;
    for (const MessageDescriptor& descriptor : GetMessageDescriptorList()) {
        // The size is tested before the push, so a longer list stops at exactly
        // MessageCatalogueCount entries. A shorter list gives a shorter vector, which is why the
        // first two tests assert the size before they index into it.
        if (catalogue.size() == MessageCatalogueCount)
            break;
        // Addresses are kept, not copies, so ids written by a later renumbering show through a
        // vector taken earlier.
        catalogue.push_back(&descriptor);
    }
    return catalogue;
}

// Type records are compared by address in these tests, so expected types have to come from the
// same lookup and not from a record built by hand.
const TypeRecord* IntegerType() { return GetNonObjectTypeRecord(NonObjectTypeId::Integer); }
const TypeRecord* FloatType() { return GetNonObjectTypeRecord(NonObjectTypeId::Float); }

// The messages a test appends to the process's descriptor list, taken out again when the test
// ends (the next test's start-up numbers the list without them).
class AppendedMessages {
public:
    AppendedMessages() = default;
    // A copy would hold the same pointers, and its destructor would try to take the same
    // descriptors out of the list a second time.
    AppendedMessages(const AppendedMessages&) = delete;
    AppendedMessages& operator=(const AppendedMessages&) = delete;
    // Removal sits in the destructor so that it also happens when a failing ASSERT returns from
    // the test early.
    ~AppendedMessages()
    {
        for (const MessageDescriptor* descriptor : appended)
            EXPECT_TRUE(GetMessageDescriptorList().Remove(*descriptor)) << descriptor->name;
    }
    // Keeps the descriptor's address, so the descriptor must outlive this object. Appending gives
    // no id by itself; the tests call Renumber afterwards.
    void Append(MessageDescriptor& descriptor)
    {
        GetMessageDescriptorList().Append(descriptor);
        appended.push_back(&descriptor);
    }

private:
    std::vector<const MessageDescriptor*> appended;
};

// Renumbers the messages as start-up does, after the list changed.
void Renumber()
{
    // Clear has to come first: it drops the old numbering and also the registered handlers.
    // Nothing here registers handlers again, so a test that calls this can check numbers but can't
    // expect messages to be delivered.
    MessageTable::Get().Clear();
    MessageTable::Get().Initialise(NativeObject::typeRecord);
}

}  // namespace

TEST(MessageDescriptorList, HoldsTheSeventyFourMessagesOfTheCatalogueUnderDistinctNames)
{
    static_assert(MessageCatalogueCount == 74);
    ASSERT_GE(GetMessageDescriptorList().Count(), 74u);
    const std::vector<const MessageDescriptor*> catalogue = Catalogue();
    ASSERT_EQ(catalogue.size(), 74u);
    // The set compares text, not pointers, so two descriptors with the same name fall together and
    // the size drops below 74.
    std::set<std::string> names;
    for (const MessageDescriptor* descriptor : catalogue) {
        // Null is ruled out with ASSERT because the next two statements read through the pointer.
        ASSERT_NE(descriptor->name, nullptr);
        EXPECT_NE(descriptor->name[0], '\0');
        names.insert(descriptor->name);
    }
    EXPECT_EQ(names.size(), 74u);
}

TEST(MessageDescriptorList, NamedMessagesStandAtTheirOrdinals)
{
    const std::vector<const MessageDescriptor*> catalogue = Catalogue();
    ASSERT_EQ(catalogue.size(), MessageCatalogueCount);
    // Ordinals are positions in the list and are not message ids: ids follow the sorted names, as
    // a later test shows. Moving a descriptor within the catalogue breaks this table even if no
    // name changes.
    const struct {
        uint32_t ordinal;
        const MessageDescriptor* descriptor;
    } cases[] = {
        {0, &TriggerBeginMessage},
        {13, &JointBrokenMessage},
        {14, &TransformChangedMessage},
        {17, &TransformChildrenChangedMessage},
        {18, &ParticleCollisionMessage},
        {23, &MeshModifiedMessage},
        {24, &LayerOrTagChangedMessage},
        {26, &ComponentAddedMessage},
        {27, &ComponentRemovedMessage},
        {29, &BecameInvisibleMessage},
        {48, &LevelLoadedMessage},
        {49, &ApplicationPauseMessage},
        {51, &ApplicationQuitMessage},
        {52, &TerrainChangedMessage},
        {58, &AnchoredTransformNotifyMessage},
        {65, &AnchoredRectChangedMessage},
        {70, &MeshChangedMessage},
        {71, &CanvasSettingsChangedMessage},
        {72, &WindResetMessage},
        {73, &WindUpdateMessage},
    };
    // Compares addresses, so a different descriptor with the same name at that position would
    // still fail.
    for (const auto& c : cases)
        EXPECT_EQ(catalogue[c.ordinal], c.descriptor)
            << "ordinal " << c.ordinal << " holds " << catalogue[c.ordinal]->name;
}

TEST(MessageDescriptorList, PayloadTypesOfTheCatalogue)
{
    // A null parameterType, as in the last two checks, marks a message that declares no payload
    // type. Class payloads point at the class's own type record.
    EXPECT_EQ(TransformChangedMessage.parameterType, IntegerType());
    EXPECT_EQ(LevelLoadedMessage.parameterType, IntegerType());
    EXPECT_EQ(ApplicationPauseMessage.parameterType, GetNonObjectTypeRecord(NonObjectTypeId::Boolean));
    EXPECT_EQ(JointBrokenMessage.parameterType, FloatType());
    EXPECT_EQ(ComponentRemovedMessage.parameterType, &Component::typeRecord);
    EXPECT_EQ(ParticleCollisionMessage.parameterType, &Entity::typeRecord);
    EXPECT_EQ(MeshModifiedMessage.parameterType, &MessagePayloadClass::Mesh);
    EXPECT_EQ(ApplicationQuitMessage.parameterType, nullptr);
    EXPECT_EQ(LayerOrTagChangedMessage.parameterType, nullptr);
}

TEST_F(EntityTest, MessageIdsFollowTheNamesInByteOrder)
{
    MessageTable& table = MessageTable::Get();
    ASSERT_EQ(table.MessageCount(), static_cast<int32_t>(MessageCatalogueCount));
    // Ids are dense and start at 0, so neighbours can be compared directly. With 74 messages the
    // pairs run from 0 and 1 up to 72 and 73, and the strict comparison also rules out two ids
    // with equal names.
    for (int32_t id = 0; id + 1 < table.MessageCount(); ++id)
        EXPECT_LT(std::strcmp(table.GetMessageName(id), table.GetMessageName(id + 1)), 0) << id;
    // Checks the round trip for the whole catalogue: the id stored in the descriptor must lead
    // back to its name, its id and its payload type, and the name must lead to the same id.
    for (const MessageDescriptor* catalogued : Catalogue()) {
        const MessageDescriptor& descriptor = *catalogued;
        // A descriptor that was never numbered must stop the test here, before its id is used for
        // lookups.
        ASSERT_GE(descriptor.id, 0);
        EXPECT_STREQ(table.GetMessageName(descriptor.id), descriptor.name);
        EXPECT_EQ(table.GetMessage(descriptor.id).id, descriptor.id);
        EXPECT_EQ(table.GetParameterType(descriptor.id), descriptor.parameterType);
        EXPECT_EQ(table.NameToId().at(CoreString(descriptor.name)), descriptor.id);
    }
}

TEST_F(EntityTest, APrefixSortsFirstAndANewNameRaisesTheLaterIds)
{
    AppendedMessages appended;
    // Static because the list refers to the descriptors until the destructor of appended runs.
    // Plain locals declared after appended would be destroyed before it, and it still reads their
    // names.
    static MessageDescriptor longer{"OnPrefixedLonger", nullptr, UnnumberedMessageId, nullptr, 0};
    static MessageDescriptor prefix{"OnPrefixed", nullptr, UnnumberedMessageId, nullptr, 0};
    // The longer name goes in first on purpose, so that the expected ids can't come from the order
    // of appending.
    appended.Append(longer);
    appended.Append(prefix);
    Renumber();
    // The shorter name ends where the longer one goes on with 'L', and the terminating zero
    // compares lower, so the prefix gets the id just before.
    EXPECT_EQ(prefix.id + 1, longer.id);

    // "OnLayerOrTagChanged" < "OnLevel" < "OnLevelLoaded": every later name moves up by one.
    const std::vector<const MessageDescriptor*> catalogue = Catalogue();
    // The ids are copied out as numbers because the next Renumber overwrites them in the
    // descriptors. They already count the two names appended above.
    std::vector<int32_t> before;
    for (const MessageDescriptor* descriptor : catalogue)
        before.push_back(descriptor->id);
    static MessageDescriptor between{"OnLevel", nullptr, UnnumberedMessageId, nullptr, 0};
    appended.Append(between);
    Renumber();
    EXPECT_EQ(between.id, before[48]);  // LevelLoadedMessage's old id
    for (uint32_t ordinal = 0; ordinal < MessageCatalogueCount; ++ordinal) {
        const MessageDescriptor& descriptor = *catalogue[ordinal];
        // For "OnLevelLoaded" the comparison is positive and the id must be one higher. For
        // "OnLayerOrTagChanged" the 'a' against 'e' makes it negative, and the id must stay.
        const bool later = std::strcmp(descriptor.name, "OnLevel") > 0;
        EXPECT_EQ(descriptor.id, before[ordinal] + (later ? 1 : 0)) << descriptor.name;
    }
}

TEST_F(EntityTest, AnAliasTakesTheIdOfItsOrdinaryMessage)
{
    AppendedMessages appended;
    // Shares its name with LevelLoadedMessage but has a null payload type where that one has an
    // integer, so an ordinary duplicate would give a mismatch to report.
    static MessageDescriptor alias{"OnLevelLoaded", nullptr, UnnumberedMessageId, nullptr,
                                   MessageFlags(MessageFlag::Alias)};
    // An alias whose name no ordinary message carries: it stays unnumbered and gets no entry in
    // the name map.
    static MessageDescriptor orphan{"OnNothingOfThatName", nullptr, UnnumberedMessageId, nullptr,
                                    MessageFlags(MessageFlag::Alias)};
    appended.Append(alias);
    appended.Append(orphan);
    // Capturing has to start before Renumber, since numbering is when duplicates are compared.
    ReportCapture reports;
    Renumber();
    EXPECT_EQ(alias.id, LevelLoadedMessage.id);
    EXPECT_EQ(orphan.id, UnnumberedMessageId);
    // Neither alias counts as a descriptor of the table, so the count is still that of the
    // catalogue.
    EXPECT_EQ(MessageTable::Get().DescriptorCount(), MessageCatalogueCount);
    EXPECT_EQ(MessageTable::Get().NameToId().count(CoreString("OnNothingOfThatName")), 0u);
    EXPECT_EQ(reports.Count(), 0u);  // an alias is never compared with its ordinary message
}

TEST_F(EntityTest, ADuplicateNameIsReportedForEachDifferenceAndTheFirstStays)
{
    AppendedMessages appended;
    // Differs from ApplicationQuitMessage in its payload type, integer against none, and in its
    // flags.
    static MessageDescriptor clash{"OnApplicationQuit", "Other", UnnumberedMessageId, IntegerType(),
                                   MessageFlags(MessageFlag::EnabledOnly)};
    // Copies the flags of ApplicationQuitMessage, so the single report about options below must
    // come from clash.
    static MessageDescriptor same{"OnApplicationQuit", nullptr, UnnumberedMessageId, nullptr,
                                  ApplicationQuitMessage.flags};
    appended.Append(clash);
    appended.Append(same);
    ReportCapture reports;
    Renumber();
    EXPECT_EQ(reports.CountContaining({"OnApplicationQuit", "different parameters"}), 2u);
    EXPECT_EQ(reports.CountContaining({"OnApplicationQuit", "different options"}), 1u);
    // Two reports about parameters and one about options make three, so this total leaves no room
    // for a report of another kind.
    EXPECT_EQ(reports.Count(), 3u);
    for (const ReportCapture::Entry& entry : reports.Reports())
        EXPECT_EQ(entry.mode, ReportMode::Error);
    // The later descriptor still receives the shared id, but the table keeps the first one's data:
    // the payload type looked up next is null, not clash's integer.
    EXPECT_EQ(clash.id, ApplicationQuitMessage.id);
    EXPECT_EQ(MessageTable::Get().GetParameterType(ApplicationQuitMessage.id), nullptr);
    EXPECT_EQ(MessageTable::Get().DescriptorCount(), MessageCatalogueCount);
}

// The id is a field of the descriptor, which Clear doesn't touch. A valid-looking id is therefore
// no sign that the table is filled.
TEST_F(EntityTest, ClearForgetsTheTableButTheDescriptorsKeepTheirIds)
{
    const int32_t id = LevelLoadedMessage.id;
    MessageTable& table = MessageTable::Get();
    table.Clear();
    EXPECT_EQ(table.MessageCount(), 0);
    EXPECT_EQ(table.ClassCount(), 0);
    EXPECT_EQ(table.DescriptorCount(), 0u);
    EXPECT_TRUE(table.NameToId().empty());
    EXPECT_EQ(table.HandlerBits().BitCount(), 0u);
    EXPECT_EQ(table.HandlersOfClass(Probe::typeRecord.classIndex), nullptr);
    EXPECT_EQ(LevelLoadedMessage.id, id);
    // Probe did handle this message before Clear, so the lookup must now say no from the emptied
    // table instead of reading a row that is gone.
    EXPECT_FALSE(table.HasHandler(static_cast<uint32_t>(Probe::typeRecord.classIndex), LayerOrTagChangedMessage.id));
}

// ---- Handlers and the matrix ------------------------------------------------------------------

namespace {

// Counts the runs of RegisterHandlers, to show that set-up calls it once.
int baseRegisteredLater = 0;

class InheritanceTest : public EntityTest {
protected:
    void SetUp() override
    {
        // Reset before the base set-up, which leads to RegisterHandlers. The other way round the
        // count would be back at 0 when the test reads it.
        baseRegisteredLater = 0;
        EntityTest::SetUp();
    }
    // Doesn't call the base version, so it replaces the registrations of EntityTest instead of
    // adding to them.
    void RegisterHandlers() override
    {
        MessageTable& table = MessageTable::Get();
        // The grandchild's own handler first, the base's afterwards: the own one still wins.
        table.RegisterHandler(ProbeGrandChild::typeRecord, TransformChangedMessage, &GrandChildHandler, nullptr);
        // Names the expected payload type, where the grandchild's registration passes null and so
        // accepts any. The difference lets the test see that the type is inherited with the
        // handler.
        table.RegisterHandler(Probe::typeRecord, TransformChangedMessage, &ProbeHandler, IntegerType());
        ++baseRegisteredLater;
    }
};

}  // namespace

TEST_F(InheritanceTest, ASubclassReceivesItsBasesHandlerAndItsOwnWins)
{
    Entity* entity = MakeEntity("Inheritor");
    Probe* probe = AddComponent<Probe>(entity);
    ProbeChild* child = AddComponent<ProbeChild>(entity);
    ProbeGrandChild* grandChild = AddComponent<ProbeGrandChild>(entity);
    // Has no handler for this message, so four components give three calls.
    AddComponent<Quiet>(entity);
    MessageData data = MessageData::Integer(IntegerType(), 7);
    entity->SendMessage(TransformChangedMessage, &data);

    // The calls come in the order in which the components were added. Size is asserted because the
    // entries are indexed next.
    ASSERT_EQ(HandlerLog().size(), 3u);
    EXPECT_EQ(HandlerLog()[0].receiver, probe);
    EXPECT_STREQ(HandlerLog()[0].handler, "probe");
    EXPECT_EQ(HandlerLog()[1].receiver, child);
    EXPECT_STREQ(HandlerLog()[1].handler, "probe");
    EXPECT_EQ(HandlerLog()[2].receiver, grandChild);
    EXPECT_STREQ(HandlerLog()[2].handler, "grandchild");
    EXPECT_EQ(HandlerLog()[0].messageId, TransformChangedMessage.id);
    EXPECT_EQ(HandlerLog()[0].data.AsInteger(), 7);
    // The inherited expected type came along with the inherited handler.
    const ClassMessageHandlers* childHandlers = MessageTable::Get().HandlersOfClass(ProbeChild::typeRecord.classIndex);
    ASSERT_NE(childHandlers, nullptr);
    EXPECT_EQ(childHandlers->ParameterTypeAt(TransformChangedMessage.id), IntegerType());
    EXPECT_EQ(baseRegisteredLater, 1);
}

TEST_F(InheritanceTest, TheMatrixHasOneBitPerMessageAndClass)
{
    MessageTable& table = MessageTable::Get();
    const uint32_t classes = static_cast<uint32_t>(table.ClassCount());
    EXPECT_EQ(classes, static_cast<uint32_t>(NativeObject::typeRecord.descendantCount));
    EXPECT_EQ(table.HandlerBits().BitCount(), classes * MessageCatalogueCount);
    // The matrix has one row of class bits for each message, so the bit is at id * classes +
    // classIndex. With 10 classes, message 3 and class 4 that is bit 34.
    const uint32_t row = static_cast<uint32_t>(TransformChangedMessage.id) * classes;
    for (uint32_t classIndex = 0; classIndex < classes; ++classIndex) {
        // The anchored transform's own handler is registered by its class Initialise callback.
        const bool listens = TypeRegistry::IsDerivedFrom(classIndex, Probe::typeRecord) ||
                             TypeRegistry::IsDerivedFrom(classIndex, AnchoredTransform::typeRecord);
        EXPECT_EQ(table.HandlerBits()[row + classIndex], listens) << classIndex;
        EXPECT_EQ(table.HasHandler(classIndex, TransformChangedMessage.id), listens) << classIndex;
    }
    // In the example of 10 classes, class index 10 of message 3 would give bit 40, which belongs
    // to class 0 of message 4. HasHandler must check the class index before it computes the
    // position.
    EXPECT_FALSE(table.HasHandler(classes, TransformChangedMessage.id));  // beyond the row: no alias into the next
    EXPECT_FALSE(table.HasHandler(NativeObject::UnsetObjectClassIndex, TransformChangedMessage.id));
    EXPECT_FALSE(table.HasHandler(static_cast<uint32_t>(Probe::typeRecord.classIndex), UnnumberedMessageId));
}

namespace {

// Registers a handler whose expected payload type contradicts the message, and captures what the
// building of the matrix reports about it.
class MismatchTest : public EntityTest {
protected:
    void RegisterHandlers() override
    {
        MessageTable& table = MessageTable::Get();
        // Quiet has no subclasses, which would inherit the mismatch and be reported as well.
        table.RegisterHandler(Quiet::typeRecord, TransformChangedMessage, &GrandChildHandler, FloatType());
        table.RegisterHandler(Quiet::typeRecord, ApplicationPauseMessage, &GrandChildHandler, nullptr);
        // Created as the last step here because the matrix is built after this method returns, and
        // the mismatch is found then. A capture made in the test body would come too late.
        reports = std::make_unique<ReportCapture>();
    }
    void TearDown() override
    {
        // Ends the capture before the base takes the set-up down, so reports from that stage go
        // their normal way.
        reports.reset();
        EntityTest::TearDown();
    }
    std::unique_ptr<ReportCapture> reports;
};

}  // namespace

TEST_F(MismatchTest, AHandlerExpectingAnotherPayloadTypeNeverRunsAndIsReportedOnce)
{
    // The second registration expects null, which accepts any payload, so it must not add a
    // report.
    ASSERT_EQ(reports->Count(), 1u);
    EXPECT_EQ(reports->Reports()[0].mode, ReportMode::Error);
    // A named string, because the pointer from c_str() has to stay valid through the call that
    // searches the reports.
    const std::string classIndex = std::to_string(Quiet::typeRecord.classIndex);
    EXPECT_EQ(reports->CountContaining({"OnTransformChanged", classIndex.c_str(), "float", "int"}), 1u);

    Entity* entity = MakeEntity("Mismatch");
    AddComponent<Quiet>(entity);
    MessageData data = MessageData::Integer(IntegerType(), 1);
    entity->SendMessage(TransformChangedMessage, &data);
    EXPECT_TRUE(HandlerLog().empty());
    // The query must agree with the delivery: a handler dropped for its type isn't announced as
    // listening.
    EXPECT_FALSE(entity->WillHandleMessage(TransformChangedMessage));
    // The handler accepting any payload still listens.
    MessageData paused = MessageData::Boolean(GetNonObjectTypeRecord(NonObjectTypeId::Boolean), true);
    entity->SendMessage(ApplicationPauseMessage, &paused);
    EXPECT_EQ(HandlerLog().size(), 1u);
}

TEST_F(EntityTest, AHandlerRegisteredAfterTheMatrixIsNeverCalled)
{
    ReportCapture reports;
    MessageTable& table = MessageTable::Get();
    // Quiet has no handler for this message in the matrix, so this would add a new receiver if it
    // took effect.
    table.RegisterHandler(Quiet::typeRecord, LayerOrTagChangedMessage, &ProbeHandler, nullptr);
    // Also a replacement of a handler that is in the matrix.
    table.RegisterHandler(Probe::typeRecord, LayerOrTagChangedMessage, &GrandChildHandler, nullptr);
    EXPECT_EQ(reports.CountContaining({"after the message matrix was built"}), 2u);

    Entity* entity = MakeEntity("Late");
    Probe* probe = AddComponent<Probe>(entity);
    AddComponent<Quiet>(entity);
    // Changing the layer sends LayerOrTagChangedMessage to the components.
    entity->SetLayer(3);
    // One entry shows that Quiet stayed silent, and its text "probe" shows that the replacement
    // for Probe was not used either.
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].receiver, probe);
    EXPECT_STREQ(HandlerLog()[0].handler, "probe");
}

TEST_F(EntityTest, SetHandlerBitMutesAClassAndIgnoresAnUnregisteredClass)
{
    MessageTable& table = MessageTable::Get();
    const DynamicBitArray& bits = table.HandlerBits();
    // A copy of the words, since bits refers to the live matrix and would change along with it.
    const std::vector<uint32_t> before(bits.Words(), bits.Words() + bits.WordCount());
    // Both values are tried: setting could add a bit somewhere and clearing could remove one, and
    // neither may change a word.
    table.SetHandlerBit(0x80000000u, TransformChangedMessage.id, true);
    table.SetHandlerBit(0x80000000u, TransformChangedMessage.id, false);
    EXPECT_EQ(std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount()), before);

    Entity* entity = MakeEntity("Muted");
    AddComponent<Probe>(entity);
    const uint32_t probeIndex = static_cast<uint32_t>(Probe::typeRecord.classIndex);
    MessageData data = MessageData::Integer(IntegerType(), 2);
    // Clearing the bit stops delivery although the handler stays registered, and setting it again
    // below is enough to bring delivery back.
    table.SetHandlerBit(probeIndex, TransformChangedMessage.id, false);
    entity->SendMessage(TransformChangedMessage, &data);
    EXPECT_TRUE(HandlerLog().empty());
    table.SetHandlerBit(probeIndex, TransformChangedMessage.id, true);
    entity->SendMessage(TransformChangedMessage, &data);
    EXPECT_EQ(HandlerLog().size(), 1u);

    ReportCapture reports;
    // ClassCount() is the first index past the last class. Without a range check the bit would
    // land in the row of the next message.
    table.SetHandlerBit(static_cast<uint32_t>(table.ClassCount()), TransformChangedMessage.id, true);
    EXPECT_EQ(reports.Count(), 1u);
    // The copy still applies here because Probe's bit was cleared and then set again, which leaves
    // the matrix as it was at the start.
    EXPECT_EQ(std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount()), before);
}

TEST_F(EntityTest, RegistrationsThatCannotHaveAnEntryAreRefused)
{
    ReportCapture reports;
    // This record is never registered, so it has no class index under which a handler could be
    // stored.
    static TypeRecord unnumbered{};
    unnumbered.name = "Unnumbered";
    // Numbers the messages afresh without building the matrix, so the refusals below are for the
    // missing index and id and not for coming too late.
    MessageTable::Get().Clear();
    MessageTable::Get().Initialise(NativeObject::typeRecord);
    MessageTable::Get().RegisterHandler(unnumbered, TransformChangedMessage, &ProbeHandler, nullptr);
    // Not appended to the list, so Initialise never sees it and it keeps UnnumberedMessageId.
    static MessageDescriptor unnumberedMessage{"OnNeverNumbered", nullptr, UnnumberedMessageId, nullptr, 0};
    MessageTable::Get().RegisterHandler(Probe::typeRecord, unnumberedMessage, &ProbeHandler, nullptr);
    EXPECT_EQ(reports.CountContaining({"Unnumbered", "no class index"}), 1u);
    EXPECT_EQ(reports.CountContaining({"OnNeverNumbered", "no id"}), 1u);
    EXPECT_EQ(MessageTable::Get().HandlersOfClass(0), nullptr);  // nothing was sized
}

// ---- Default handlers ---------------------------------------------------------------------------

namespace {

// The answer DefaultCanHandle gives. SetUp resets the call count but not this, so a test that
// changes it has to put it back.
bool defaultAnswer = true;
int queryCalls = 0;

// Copies the payload into the log, so data must not be null; senders pass an empty MessageData
// when there is nothing to carry.
void DefaultHandler(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    HandlerLog().push_back(HandlerCall{receiver, messageId, *data, "default"});
}
// A query asks whether a message would be taken before one exists, so it must arrive with an empty
// payload: no type and a value of 0.
bool DefaultCanHandle(NativeObject*, int32_t, MessageData* data)
{
    ++queryCalls;
    EXPECT_EQ(data->type, nullptr);
    EXPECT_EQ(data->value, 0u);
    return defaultAnswer;
}

class DefaultHandlerTest : public EntityTest {
protected:
    void SetUp() override
    {
        queryCalls = 0;
        EntityTest::SetUp();
    }
    void RegisterHandlers() override
    {
        // One class gets both kinds: a default handler for messages that allow it, and its own
        // handler for TransformChangedMessage.
        MessageTable::Get().RegisterDefaultHandler(ScriptBehaviourStandIn::typeRecord, &DefaultHandler,
                                                   &DefaultCanHandle);
        MessageTable::Get().RegisterHandler(ScriptBehaviourStandIn::typeRecord, TransformChangedMessage, &ProbeHandler,
                                            nullptr);
    }
};

}  // namespace

TEST_F(DefaultHandlerTest, TheDefaultHandlerTakesOnlyMessagesThatAllowIt)
{
    Entity* entity = MakeEntity("Scripted");
    ScriptBehaviourStandIn* behaviour = AddComponent<ScriptBehaviourStandIn>(entity);
    MessageData focus = MessageData::Boolean(GetNonObjectTypeRecord(NonObjectTypeId::Boolean), true);
    entity->SendMessage(ApplicationFocusMessage, &focus);  // DefaultHandler flag: delivered
    MessageData empty;
    entity->SendMessage(LayerOrTagChangedMessage, &empty);  // no flag: not delivered
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].receiver, behaviour);
    EXPECT_STREQ(HandlerLog()[0].handler, "default");
    EXPECT_EQ(HandlerLog()[0].messageId, ApplicationFocusMessage.id);
    EXPECT_TRUE(HandlerLog()[0].data.AsBoolean());

    // The class's own handler goes before the default one, and needs no query.
    const uint32_t classIndex = behaviour->GetClassIndex();
    EXPECT_TRUE(MessageTable::Get().CanHandle(behaviour, classIndex, TransformChangedMessage.id));
    EXPECT_EQ(queryCalls, 0);
    defaultAnswer = false;
    // With no handler of its own for this message, the class leaves the decision to the query, so
    // the answer follows defaultAnswer and the count goes from 0 to 1.
    EXPECT_FALSE(entity->WillHandleMessage(ApplicationFocusMessage));
    EXPECT_EQ(queryCalls, 1);
    defaultAnswer = true;
    EXPECT_TRUE(entity->WillHandleMessage(ApplicationFocusMessage));
    EXPECT_FALSE(entity->WillHandleMessage(LayerOrTagChangedMessage));
    EXPECT_FALSE(MessageTable::Get().CanHandle(behaviour, classIndex, LayerOrTagChangedMessage.id));
    // Without the scripted component there is nothing to ask, whatever defaultAnswer says.
    Entity* emptyEntity = MakeEntity("Empty");
    EXPECT_FALSE(emptyEntity->WillHandleMessage(ApplicationFocusMessage));
}
