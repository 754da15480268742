// The host-list client: registration and its refusals, the periodic update, table replies
// with their bad rows, the query peer's idle shut-down, the server's moves and notices, over a
// recording peer; and the whole round over the packet library against the fake server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/local_addresses.h"
#include "objects/global_manager_table.h"
#include "platform/packet/packet_message_ids.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"
#include "tests/modules/network/support/fake_host_list_server.h"
#include "tests/support/report_capture.h"

namespace {

size_t Errors(const ReportCapture& reports)
{
    size_t count = 0;
    for (const ReportCapture::Entry& entry : reports.Reports())
        count += (entry.mode & ReportMode::Error) != 0 ? 1 : 0;
    return count;
}

class HostListClientTest : public NetworkManagerFixture {
protected:
    static inline int64_t seconds = 1000;
    static int64_t Seconds() { return seconds; }

    void SetUp() override
    {
        NetworkManagerFixture::SetUp();
        seconds = 1000;
        HostListClient::SetSecondsSource(&Seconds);
    }
    void TearDown() override
    {
        if (client != nullptr)
            NativeObject::Destroy(client);
        client = nullptr;
        HostListClient::SetSecondsSource(nullptr);
        HostListClient::DefaultServerHost().clear();
        NetworkManagerFixture::TearDown();
    }

    // The manager in slot 13 and the client in slot 14, both on recording peers.
    void MakeRecorded()
    {
        manager = MakeOnRecordingPeer(managerPeer);
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        MakeClient();
        queryPeer = static_cast<RecordingPacketPeer*>(&client->QueryPeer());
    }
    void MakeClient()
    {
        client = static_cast<HostListClient*>(
            ProduceObject(&HostListClient::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(HostListClient::GlobalManagerSlot, client);
    }

    // A server whose peer listens and is connected to the host-list server at 10.0.0.9.
    void StartRecordedServer()
    {
        ASSERT_EQ(manager->StartServer(4, 25000, false), ConnectResult::Success);
        ASSERT_TRUE(client->SetServerAddress("10.0.0.9"));
        managerPeer->connectedAddresses.push_back(client->ServerAddress());
    }

    size_t RowUpdatesSent() const
    {
        size_t count = 0;
        for (const RecordingPacketPeer::Sent& sent : managerPeer->sent)
            count += sent.procedure == "plugin:1" && !sent.data.empty() &&
                             sent.data[0] == static_cast<uint8_t>(TableDatabase::Operation::UpdateRow)
                         ? 1
                         : 0;
        return count;
    }
    TableDatabase::RowUpdate LastRowUpdate() const
    {
        TableDatabase::RowUpdate update;
        for (const RecordingPacketPeer::Sent& sent : managerPeer->sent) {
            if (sent.procedure == "plugin:1")
                TableDatabase::DecodeRowUpdate(sent.data.data(), sent.data.size(), update);
        }
        return update;
    }
    void Deliver(std::vector<uint8_t> data)
    {
        PacketRecord packet;
        packet.sender = client->ServerAddress();
        packet.data = std::move(data);
        client->HandlePacket(packet);
    }

    NetworkManager* manager = nullptr;
    HostListClient* client = nullptr;
    RecordingPacketPeer* managerPeer = nullptr;
    RecordingPacketPeer* queryPeer = nullptr;
};

TEST_F(HostListClientTest, RegistrationRefusalsAndTheTwoSecondSpacing)
{
    MakeRecorded();
    ReportCapture reports;
    struct Case {
        const char* category;
        const char* name;
        bool listening;
        int32_t event;
    };
    for (const Case& c : {Case{"", "game", true, 0}, Case{"cat", "", true, 1}, Case{"cat", "game", false, 2}}) {
        events.clear();
        managerPeer->active = c.listening;
        client->RegisterHost(c.category, c.name, "");
        ASSERT_NE(Last("OnHostListEvent"), nullptr) << c.event;
        EXPECT_EQ(Last("OnHostListEvent")->argument, c.event);
        EXPECT_EQ(RowUpdatesSent(), 0u);
        EXPECT_EQ(client->Category(), "") << "a refusal changes nothing";
    }

    StartRecordedServer();
    client->RegisterHost("cat", "game", "first");
    EXPECT_EQ(RowUpdatesSent(), 1u);
    events.clear();
    EXPECT_FALSE(LastRowUpdate().hasRowId);
    seconds += 1;
    client->RegisterHost("cat", "game", "second");
    EXPECT_EQ(RowUpdatesSent(), 1u) << "a second registration within two seconds is ignored";
    EXPECT_TRUE(events.empty());
}

TEST_F(HostListClientTest, CellsCountTheServerUnlessDedicatedAndOnlyChangesAreSentWithTheRowId)
{
    MakeRecorded();
    StartRecordedServer();
    client->RegisterHost("cat", "game", "hello");
    TableDatabase::RowUpdate update = LastRowUpdate();
    ASSERT_EQ(update.cells.size(), HostListClient::CellCount);
    EXPECT_STREQ(update.cells[1].columnName, HostListClient::ColumnNames[1]);
    EXPECT_EQ(update.cells[1].value.text, "game");
    EXPECT_EQ(update.cells[2].value.number, 1.0) << "no players + the server itself";
    EXPECT_EQ(update.cells[3].value.number, 5.0) << "limit 4 + the server itself";
    EXPECT_EQ(update.cells[5].value.bytes.size() % LocalAddresses::SlotBytes, 0u);
    EXPECT_EQ(update.cells[6].value.number, 25000.0);
    EXPECT_EQ(update.cells[7].value.text, "hello");

    Deliver({HostListClient::RowIdReply, 0, 0, 0, 42});
    EXPECT_EQ(client->RowId(), 42);
    ASSERT_NE(Last("OnHostListEvent"), nullptr);
    EXPECT_EQ(Last("OnHostListEvent")->argument, 3);

    seconds += HostListClient::DefaultUpdateInterval + 1;
    client->Update();
    EXPECT_EQ(RowUpdatesSent(), 1u) << "an unchanged registration sends nothing";

    client->SetDedicatedServer(true);
    client->Update();
    ASSERT_EQ(RowUpdatesSent(), 2u);
    update = LastRowUpdate();
    EXPECT_TRUE(update.hasRowId);
    EXPECT_EQ(update.rowId, 42u);
    EXPECT_EQ(update.cells[2].value.number, 0.0);
    EXPECT_EQ(update.cells[3].value.number, 4.0);
    client->Update();
    EXPECT_EQ(RowUpdatesSent(), 2u) << "the next change waits for the interval";
}

TEST_F(HostListClientTest, RegistrationWaitsForTheManagerPeersConnection)
{
    MakeRecorded();
    ASSERT_EQ(manager->StartServer(4, 25000, false), ConnectResult::Success);
    ASSERT_TRUE(client->SetServerAddress("10.0.0.9"));
    client->RegisterHost("cat", "game", "");
    EXPECT_TRUE(client->AwaitingConnection());
    ASSERT_EQ(managerPeer->connects.size(), 1u);
    EXPECT_EQ(managerPeer->connects[0].address, client->ServerAddress());
    EXPECT_EQ(RowUpdatesSent(), 0u);

    // The accept arrives on the manager's peer and is handed to the client by its update.
    managerPeer->connectedAddresses.push_back(client->ServerAddress());
    managerPeer->Queue(client->ServerAddress(), {PacketMessageId::ConnectionAccepted});
    manager->Update();
    EXPECT_FALSE(client->AwaitingConnection());
    EXPECT_EQ(RowUpdatesSent(), 1u);

    client->Unregister();
    EXPECT_EQ(client->RowId(), -1);
    EXPECT_FALSE(client->Registered());
    bool removed = false;
    for (const RecordingPacketPeer::Sent& sent : managerPeer->sent)
        removed = removed || (sent.procedure == "plugin:1" && !sent.data.empty() &&
                              sent.data[0] == static_cast<uint8_t>(TableDatabase::Operation::RemoveRow));
    EXPECT_TRUE(removed);
}

// A reply row as the fake server lays it out: four cells of the server's, the eight
// registered ones, then the server's text.
TableDatabase::Row ReplyRow(size_t addressBytes, bool withServerText)
{
    TableDatabase::Row row;
    row.cells.resize(13);
    auto number = [&](size_t index, double value) {
        row.cells[index].isSet = true;
        row.cells[index].type = TableDatabase::ColumnType::Number;
        row.cells[index].number = value;
    };
    auto text = [&](size_t index, const char* value) {
        row.cells[index].isSet = true;
        row.cells[index].type = TableDatabase::ColumnType::Text;
        row.cells[index].text = value;
    };
    number(4, 1);
    text(5, "game");
    number(6, 2);
    number(7, 8);
    number(8, 1);
    row.cells[9].isSet = true;
    row.cells[9].type = TableDatabase::ColumnType::Bytes;
    row.cells[9].bytes.assign(addressBytes, 0);
    const char first[] = "192.168.1.4";
    std::memcpy(row.cells[9].bytes.data(), first, addressBytes >= sizeof(first) ? sizeof(first) : 0);
    number(10, 25000);
    if (withServerText)
        text(12, "server");
    return row;
}

TableDatabase::Table ReplyTable(std::vector<TableDatabase::Row> rows)
{
    TableDatabase::Table table;
    const TableDatabase::ColumnType types[13] = {
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number,
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text,
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number,
        TableDatabase::ColumnType::Bytes,  TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text,
        TableDatabase::ColumnType::Text};
    for (size_t index = 0; index < 13; ++index) {
        table.columnNames.push_back("c" + std::to_string(index));
        table.columnTypes.push_back(types[index]);
    }
    table.rows = std::move(rows);
    return table;
}

std::vector<uint8_t> TableReply(const std::vector<uint8_t>& table)
{
    std::vector<uint8_t> packet{PacketMessageId::TableQueryResult};
    packet.insert(packet.end(), table.begin(), table.end());
    return packet;
}

TEST_F(HostListClientTest, TableRepliesKeepGoodRowsAndReportBadOnes)
{
    MakeRecorded();
    ASSERT_TRUE(client->SetServerAddress("10.0.0.9"));
    ReportCapture reports;
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        size_t records;
        size_t addressesOfFirst;
        bool error;
    };
    const std::vector<uint8_t> good = TableDatabase::EncodeTable(ReplyTable({ReplyRow(32, true)}));
    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 3);
    const Case cases[] = {
        {"two address slots, the second empty", TableReply(good), 1, 1, false},
        {"a 40-byte address cell", TableReply(TableDatabase::EncodeTable(ReplyTable({ReplyRow(40, true)}))), 1, 0,
         true},
        {"no text in cell 12", TableReply(TableDatabase::EncodeTable(ReplyTable({ReplyRow(16, false)}))), 0, 0, true},
        {"a table cut short", TableReply(truncated), 0, 0, true},
        {"no table at all", {PacketMessageId::TableQueryResult}, 0, 0, true},
    };
    for (const Case& c : cases) {
        events.clear();
        reports.Clear();
        client->RequestHostList("cat");
        Deliver(c.packet);
        const std::vector<HostRecord> list = client->CopyHostList();
        ASSERT_EQ(list.size(), c.records) << c.what;
        if (c.records > 0) {
            EXPECT_EQ(list[0].addresses.size(), c.addressesOfFirst) << c.what;
            EXPECT_EQ(list[0].name, "game");
            EXPECT_EQ(list[0].category, "cat");
            EXPECT_EQ(list[0].connectedPlayers, 2);
            EXPECT_EQ(list[0].playerLimit, 8);
            EXPECT_EQ(list[0].port, 25000);
            EXPECT_EQ(list[0].passwordProtected, 1);
            EXPECT_EQ(list[0].comment, "") << "a cell without text gives an empty comment";
            EXPECT_EQ(list[0].serverText, "server");
        }
        EXPECT_EQ(Errors(reports) > 0, c.error) << c.what;
        ASSERT_NE(Last("OnHostListEvent"), nullptr) << c.what;
        EXPECT_EQ(Last("OnHostListEvent")->argument, 4) << "even for an unreadable table: " << c.what;
    }
}

TEST_F(HostListClientTest, QueryPeerStopsWhenIdleAndTheNextRequestConnectsAgain)
{
    MakeRecorded();
    ASSERT_TRUE(client->SetServerAddress("10.0.0.9"));
    client->RequestHostList("cat");
    ASSERT_TRUE(queryPeer->active);
    EXPECT_TRUE(client->RequestPending());
    ASSERT_EQ(queryPeer->connects.size(), 1u);
    EXPECT_EQ(queryPeer->slots, 1u);

    queryPeer->connectedAddresses.push_back(client->ServerAddress());
    queryPeer->Queue(client->ServerAddress(), {PacketMessageId::ConnectionAccepted});
    client->Update();
    EXPECT_FALSE(client->RequestPending());
    ASSERT_FALSE(queryPeer->sent.empty());
    EXPECT_EQ(queryPeer->sent.back().procedure, "plugin:1") << "the query goes once the connection is accepted";

    seconds += 20;
    client->Update();
    EXPECT_TRUE(queryPeer->active) << "twenty seconds are not more than twenty";
    seconds += 1;
    client->Update();
    EXPECT_FALSE(queryPeer->active);

    queryPeer->connectedAddresses.clear();
    client->RequestHostList("cat");
    EXPECT_TRUE(queryPeer->active);
    EXPECT_EQ(queryPeer->connects.size(), 2u);
}

std::vector<uint8_t> NewAddresses(uint32_t server, uint32_t facilitator, uint16_t port)
{
    PacketBitStream stream;
    stream.WriteUnsigned(HostListClient::NewAddressesReply, 8);
    for (uint32_t ip : {server, facilitator}) {
        stream.WriteUnsigned(~ip, 32);
        const uint16_t wire = PacketBitStream::HostIsNetworkOrder() ? port
                                                                    : static_cast<uint16_t>((port >> 8) | (port << 8));
        stream.WriteUnsigned(wire, 16);
    }
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

TEST_F(HostListClientTest, NewAddressesOnAClientRepeatTheRequestThere)
{
    MakeRecorded();
    ASSERT_TRUE(client->SetServerAddress("10.0.0.9"));
    client->RequestHostList("cat");
    Deliver(NewAddresses(0x0A000011, 0x0A000012, 23500));
    EXPECT_EQ(client->ServerAddress().ToText(true), "10.0.0.17:23500");
    ASSERT_EQ(queryPeer->connects.size(), 2u);
    EXPECT_EQ(queryPeer->connects[1].address.ToText(true), "10.0.0.17:23500");
    EXPECT_TRUE(client->RequestPending());
}

TEST_F(HostListClientTest, ShortRepliesAndNoticesAreReportedNotRead)
{
    MakeRecorded();
    ReportCapture reports;
    const std::vector<std::vector<uint8_t>> packets = {
        {HostListClient::RowIdReply, 0, 1},
        {HostListClient::NewAddressesReply, 1, 2, 3},
        {HostListClient::NoticeReply, 0xFF, 0xFF, 0xFF, 0xF0, 'h', 'i'},
    };
    for (const std::vector<uint8_t>& packet : packets) {
        reports.Clear();
        Deliver(packet);
        EXPECT_EQ(Errors(reports), 1u) << static_cast<int>(packet[0]);
    }
    EXPECT_EQ(client->RowId(), -1);
    EXPECT_EQ(client->ServerAddress().port, HostListClient::DefaultPort);

    reports.Clear();
    Deliver({HostListClient::NoticeReply, 0, 0, 0, 2, 'h', 'i'});
    EXPECT_EQ(Errors(reports), 0u);
    EXPECT_TRUE(reports.CountContaining({"hi"}) > 0);
}

TEST_F(HostListClientTest, ConnectionEventsBecomeHostListEvents)
{
    MakeRecorded();
    ReportCapture reports;
    struct Case {
        uint8_t id;
        const char* event;
        int32_t code;
    };
    for (const Case& c : {Case{PacketMessageId::ConnectionAttemptFailed, "OnHostListFailed", 15},
                          Case{PacketMessageId::AlreadyConnected, "OnHostListFailed", 16},
                          Case{PacketMessageId::ConnectionRefused, "OnHostListFailed", 22},
                          Case{PacketMessageId::DisconnectionNotification, "OnDisconnectedFromHostList", 19},
                          Case{PacketMessageId::ConnectionLost, "OnDisconnectedFromHostList", 20}}) {
        events.clear();
        Deliver({c.id});
        ASSERT_EQ(events.size(), 1u) << static_cast<int>(c.id);
        EXPECT_EQ(events[0].name, c.event);
        EXPECT_EQ(events[0].argument, c.code);
    }
}

TEST_F(HostListClientTest, ServerRegistersAndAClientReadsTheListOverTheLibrary)
{
    FakeHostListServer server;
    manager = MakeOnLibraryPeer();
    SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
    MakeClient();
    ASSERT_EQ(manager->StartServer(4, 0, false), ConnectResult::Success);
    ASSERT_TRUE(client->SetServerAddress("127.0.0.1"));
    client->SetServerPort(server.Port());
    const auto pumpUntil = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && !done()) {
            server.Pump();
            manager->Update();
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    client->RegisterHost("cat", "game", "come in");
    ASSERT_TRUE(pumpUntil([&] { return client->RowId() != -1; }));
    ASSERT_EQ(server.updates.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(server.updates[0].tag), 2), "HL");

    client->RequestHostList("cat");
    ASSERT_TRUE(pumpUntil([&] { return Count("OnHostListEvent") >= 2 && !client->CopyHostList().empty(); }));
    const std::vector<HostRecord> list = client->CopyHostList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "game");
    EXPECT_EQ(list[0].comment, "come in");
    EXPECT_EQ(list[0].port, manager->OwnBoundPort());
    EXPECT_EQ(list[0].playerLimit, 5);
    EXPECT_EQ(list[0].serverText, FakeHostListServer::ServerText);

    client->Unregister();
    EXPECT_TRUE(pumpUntil([&] { return !server.removals.empty(); }));
    EXPECT_TRUE(server.tables["cat"].rows.empty());
}

}  // namespace
