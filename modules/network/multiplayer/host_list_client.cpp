/*
 * Fetches lists of hosts from a host-list server over a query peer of its own and registers this
 * process's host there over the network manager's peer. Neither waits for a connection: the
 * arguments are stored, requestPending or awaitingConnection is set, and HandlePacket repeats the
 * call once the connection is accepted. Update drives the rest: it sends changed registrations,
 * closes an idle query peer and drains its packets. Queries and registration share the server
 * address and the category field, so a change made for one is seen by the other.
 */
#include "modules/network/multiplayer/host_list_client.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "modules/network/multiplayer/host_name_lookup.h"
#include "modules/network/multiplayer/local_addresses.h"
#include "modules/network/multiplayer/network_manager.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/native_class_registration.h"
#include "platform/packet/packet_message_ids.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Wall-clock time, so setting the system's clock shifts the intervals measured with it.
int64_t CalendarSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

HostListClient::SecondsSource secondsSource = &CalendarSeconds;

constexpr uint32_t ConnectAttempts = 12;
constexpr uint32_t ConnectAttemptIntervalMs = 500;
constexpr int64_t MinimumRegistrationSpacing = 2;
constexpr int64_t QueryPeerIdleSeconds = 20;

// The reply's cells, by their place in the server's table.
enum ReplyCell : size_t {
    // Registration cell n comes back at place n + 4: the NAT flag is sent as cell 0 and read at 4,
    // the comment is sent as cell 7 and read at 11.
    ReplyNat = 4,
    ReplyName = 5,
    ReplyPlayers = 6,
    ReplyLimit = 7,
    ReplyPassword = 8,
    ReplyAddresses = 9,
    ReplyPort = 10,
    ReplyComment = 11,
    ReplyServerText = 12,
    // Also the least number of cells a row needs to be read at all.
    ReplyCellCount = 13,
};

enum EventKind : int32_t { ConnectFailed, Disconnected, HostEvent };

void Error(const std::string& text) { ReportAt(text.c_str(), ReportMode::Error); }

// An unset cell equals nothing, so a registration not filled in yet counts as changed. Comparing
// doubles exactly is sound here, as the values are small whole numbers.
bool SameNumber(const TableDatabase::CellUpdate& cell, double value)
{
    return cell.value.isSet && cell.value.type == TableDatabase::ColumnType::Number && cell.value.number == value;
}

bool SameText(const TableDatabase::CellUpdate& cell, const std::string& value)
{
    return cell.value.HasText() && cell.value.text == value;
}

bool SameBytes(const TableDatabase::CellUpdate& cell, const std::vector<uint8_t>& value)
{
    return cell.value.isSet && cell.value.type == TableDatabase::ColumnType::Bytes && cell.value.bytes == value;
}

// Turns a missing text into an empty one, for cells a row may lack.
std::string TextOf(const TableDatabase::Cell& cell) { return cell.HasText() ? cell.text : std::string(); }

// The port travels most significant byte first, which is the host's order only on a
// network-order host.
uint16_t PortFromWire(uint64_t wire)
{
    // Where the bytes must be swapped, a value read as 0x901F becomes 0x1F90, port 8080.
    const uint16_t port = static_cast<uint16_t>(wire);
    return PacketBitStream::HostIsNetworkOrder() ? port : static_cast<uint16_t>((port >> 8) | (port << 8));
}

}  // namespace

// ---- Class and process settings ---------------------------------------------------------

void HostListClient::RegisterClass()
{
    RegisterNativeClass<HostListClient, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void HostListClient::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<HostListClient>::routines);
}

// Checks the type of the object in the slot, so an empty slot and one holding another class both
// give null.
HostListClient* HostListClient::Get()
{
    NativeObject* client = GetGlobalManager(GlobalManagerSlot);
    return client != nullptr && client->IsDerivedFrom(typeRecord) ? static_cast<HostListClient*>(client) : nullptr;
}

// Hands out the string itself for setting; ResolveServerAddress reads it at each call, so a change
// counts from the next resolve on.
std::string& HostListClient::DefaultServerHost()
{
    static std::string host;
    return host;
}

void HostListClient::SetSecondsSource(SecondsSource source)
{
    secondsSource = source != nullptr ? source : &CalendarSeconds;
}

// ---- Life -------------------------------------------------------------------------------

HostListClient::HostListClient(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    queryPeer = NetworkManager::MakePeer();
    registrationPlugin = new TableDatabasePlugin();
    serverAddress = PeerAddress::FromHostOrder(0, DefaultPort);
    // Starts the idle count at creation, so Update does not see a query peer that has been idle
    // since second 0.
    lastRequestTime = secondsSource();
    // The order must match ColumnNames and the cell numbers that BuildRegistrationCells fills.
    static constexpr TableDatabase::ColumnType Types[CellCount] = {
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text,   TableDatabase::ColumnType::Number,
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Bytes,
        TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text};
    for (uint32_t index = 0; index < CellCount; ++index)
        cells[index].SetColumn(ColumnNames[index], Types[index]);
}

HostListClient::~HostListClient()
{
    // Each plug-in detaches itself from the peer it is on as it goes.
    delete registrationPlugin;
    registrationPlugin = nullptr;
    NetworkManager::DestroyPeer(queryPeer);
    queryPeer = nullptr;
    GlobalManagerTable::RemoveManager(this);
}

// The cells and both time stamps survive, so a registration right after a reset still has to keep
// its distance from the last one sent.
void HostListClient::Reset()
{
    if (queryPeer != nullptr)
        queryPeer->Shutdown(100, 0, 3);
    hostList.clear();
    serverAddress = PeerAddress::FromHostOrder(0, DefaultPort);
    category.clear();
    name.clear();
    comment.clear();
    awaitingConnection = 0;
    requestPending = 0;
    registered = 0;
    dedicatedServer = 0;
    // -1 stands for no row; SendRowUpdate then sends without a row id.
    rowId = -1;
    updateInterval = DefaultUpdateInterval;
}

// ---- Helpers ------------------------------------------------------------------------------

void HostListClient::Log(const char* format, ...) const
{
    const NetworkManager* manager = NetworkManager::Get();
    // Silent without a network manager, since the debug level is kept there.
    if (manager == nullptr || manager->DebugLogLevel() < 1)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer texts are cut to 1023 characters and still end in a zero.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    ReportAt(text, ReportMode::Log);
}

// The kind picks the message and the code travels with it; a kind other than the first two goes
// out as the host event.
void HostListClient::Event(int32_t kind, int32_t code) const
{
    const MessageDescriptor& message = kind == ConnectFailed  ? HostListFailedMessage
                                       : kind == Disconnected ? HostListDisconnectedMessage
                                                              : HostListEventMessage;
    NetworkManager::SendEvent(message, code);
}

// Passes the current port along with the new host. Connections already open to the old address are
// not closed here.
bool HostListClient::SetServerAddress(const char* host)
{
    return serverAddress.SetFromHostText(host, serverAddress.port);
}

bool HostListClient::ResolveServerAddress()
{
    return HostNameLookup::ResolveHostName(serverAddress, DefaultServerHost().c_str(),
                                           "The host-list server's name does not resolve");
}

// ---- Queries ------------------------------------------------------------------------------

void HostListClient::ConnectQueryPeer()
{
    ResolveServerAddress();
    if (!queryPeer->Start(1, 30, 0, -99999))
        Event(ConnectFailed, -2);
    // ConnectQueryPeer attaches the plug-in and StopQueryPeer takes it off, so a later connect has
    // to come through here again.
    queryPeer->AttachPlugin(queryPlugin);
    const std::string host = serverAddress.ToText(false);
    if (!queryPeer->Connect(host.c_str(), serverAddress.port, nullptr, 0, 0, ConnectAttempts,
                            ConnectAttemptIntervalMs)) {
        // The peer is started with room for one connection. If that one already leads to the
        // server, the refusal is logged but no failure event is sent.
        if (queryPeer->IsConnected(serverAddress)) {
            Error("The host-list query peer already holds its one connection");
        } else {
            Error("The connection to the host-list server " + serverAddress.ToText(true) + " failed");
            Event(ConnectFailed, -3);
        }
    }
}

void HostListClient::RequestHostList(const std::string& requestedCategory)
{
    // Stamped before the checks, so even a dropped request keeps the query peer from being closed
    // as idle for a while.
    lastRequestTime = secondsSource();
    // While one request waits for its connection a second is dropped, and its category is not
    // taken over.
    if (requestPending != 0)
        return;
    if (requestedCategory.empty()) {
        Error("A host list can only be requested for a category: the category is empty");
        return;
    }
    // Stored for the repeat after connecting and for OnTableReply, which writes it into the hosts
    // it reads.
    category = requestedCategory;
    ResolveServerAddress();
    if (queryPeer->IsActive() && queryPeer->IsConnected(serverAddress)) {
        queryPlugin.QueryTable(TableTag, category, serverAddress, false);
        return;
    }
    ConnectQueryPeer();
    // HandlePacket clears this and asks again once the connection is accepted.
    requestPending = 1;
}

void HostListClient::RequestAgain()
{
    // Must be cleared first, or RequestHostList would return at its pending check. Passing the
    // member itself is harmless: the category is assigned to itself.
    requestPending = 0;
    RequestHostList(category);
}

void HostListClient::StopQueryPeer()
{
    queryPeer->Shutdown(200, 0, 3);
    queryPeer->DetachPlugin(queryPlugin);
}

// ---- Registration -------------------------------------------------------------------------

void HostListClient::ConnectManagerPeer(PacketPeer& managerPeer)
{
    const std::string host = serverAddress.ToText(false);
    if (!managerPeer.Connect(host.c_str(), serverAddress.port, nullptr, 0, 0, ConnectAttempts,
                             ConnectAttemptIntervalMs)) {
        Error("The connection to the host-list server " + serverAddress.ToText(true) + " failed");
        Event(ConnectFailed, -5);
    }
    Log("Connecting to the host-list server at %s", serverAddress.ToText(true).c_str());
    // Holds back RegisterHost and the periodic update until HandlePacket or a reset clears it.
    awaitingConnection = 1;
}

// True only when the manager's peer is connected and active now. Otherwise it starts the
// connection where it can and answers false, and the caller leaves the sending to the repeat in
// HandlePacket.
bool HostListClient::EnsureManagerConnected()
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return false;
    ResolveServerAddress();
    PacketPeer& managerPeer = manager->Peer();
    if (managerPeer.IsConnected(serverAddress))
        return managerPeer.IsActive();
    ConnectManagerPeer(managerPeer);
    return false;
}

// True when the values differ from those in the cells, which are then refilled; false when nothing
// changed or there is no network manager. UpdateRegistration uses this to send changes only.
bool HostListClient::BuildRegistrationCells(const std::string& gameName, const std::string& gameComment)
{
    const NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return false;
    LocalAddresses::Slots slots{};
    const uint32_t count = LocalAddresses::ListLocalAddresses(slots);
    if (count == 0)
        Error("No local address was found for the host-list registration");
    // The slots go out whole, unused bytes included, so the receiver can split them again by
    // SlotBytes. With no address found the cell is empty and the registration goes on.
    std::vector<uint8_t> addressBytes(reinterpret_cast<const uint8_t*>(slots),
                                      reinterpret_cast<const uint8_t*>(slots) + count * LocalAddresses::SlotBytes);
    // A host that is not dedicated counts itself: 3 players under a limit of 7 connections are
    // sent as 4 of 8, by a dedicated server as 3 of 7.
    const int32_t extra = dedicatedServer != 0 ? 0 : 1;
    const double nat = manager->NatEnabled() ? 1.0 : 0.0;
    const double players = manager->PlayerCount() + extra;
    const double limit = manager->MaxConnections() + extra;
    const double password = manager->HasIncomingPassword() ? 1.0 : 0.0;
    const double port = manager->OwnBoundPort();
    // Compared before the cells are cleared, as they hold the only copy of the values filled in
    // last.
    const bool same = SameNumber(cells[0], nat) && SameText(cells[1], gameName) && SameNumber(cells[2], players) &&
                      SameNumber(cells[3], limit) && SameNumber(cells[4], password) &&
                      SameBytes(cells[5], addressBytes) && SameNumber(cells[6], port) &&
                      SameText(cells[7], gameComment);
    if (same)
        return false;
    for (TableDatabase::CellUpdate& cell : cells)
        cell.Clear();
    cells[0].SetNumber(nat);
    cells[1].SetText(gameName);
    cells[2].SetNumber(players);
    cells[3].SetNumber(limit);
    cells[4].SetNumber(password);
    cells[5].SetBytes(addressBytes.data(), addressBytes.size());
    cells[6].SetNumber(port);
    cells[7].SetText(gameComment);
    return true;
}

void HostListClient::SendRowUpdate(bool withRowId)
{
    // This stamp serves both the spacing check in RegisterHost and the interval in Update.
    lastSendTime = secondsSource();
    // The id is used only if the caller wants it and the server has given one. RegisterHost passes
    // false and so names no existing row.
    const bool hasRowId = withRowId && rowId != -1;
    registrationPlugin->UpdateRow(TableTag, category, RowUpdateMode, hasRowId,
                                  hasRowId ? static_cast<uint32_t>(rowId) : 0, cells, CellCount, serverAddress,
                                  false);
    // Set on sending, without waiting for an answer; the row id arrives later as a RowIdReply.
    registered = 1;
}

void HostListClient::UpdateRegistration()
{
    // Unchanged values send nothing and leave lastSendTime as it is, so once the interval has
    // passed Update compares at every call until something changes.
    if (!EnsureManagerConnected() || !BuildRegistrationCells(name, comment))
        return;
    SendRowUpdate(true);
    if (rowId != -1)
        Log("Sent the host-list registration update for row %d", rowId);
    else
        Log("Sent the host-list registration update");
}

void HostListClient::RegisterHost(const std::string& newCategory, const std::string& newName,
                                  const std::string& newComment)
{
    // Calls that come too soon are dropped silently: after a send at 100, one at 101 is dropped
    // (99 < 100) and one at 102 goes on.
    if (awaitingConnection != 0 || secondsSource() - MinimumRegistrationSpacing < lastSendTime)
        return;
    NetworkManager* manager = NetworkManager::Get();
    // Each refusal sends its own host event code: 0 for the category, 1 for the name, 2 for a peer
    // that is not listening. Nothing is stored until these checks pass.
    if (newCategory.empty()) {
        Error("A host can only be registered under a category: the category is empty");
        Event(HostEvent, 0);
        return;
    }
    if (newName.empty()) {
        Error("A host can only be registered with a name: the name is empty");
        Event(HostEvent, 1);
        return;
    }
    if (manager == nullptr || manager->OwnBoundPort() == 0) {
        Error("A host can only be registered once the network manager's peer is listening");
        Event(HostEvent, 2);
        return;
    }
    // Stored before the connection is tried, because HandlePacket repeats the registration from
    // these fields.
    category = newCategory;
    name = newName;
    comment = newComment;
    // SendRowUpdate works through this plug-in, so it has to be on the manager's peer first.
    manager->Peer().AttachPlugin(*registrationPlugin);
    if (!EnsureManagerConnected())
        return;
    // The answer is ignored on purpose of the call: a registration is sent even if its values
    // equal the last ones.
    BuildRegistrationCells(name, comment);
    SendRowUpdate(false);
    if (manager->DebugLogLevel() >= 2) {
        const int32_t extra = dedicatedServer != 0 ? 0 : 1;
        ReportAt(("Registered the host: NAT " + std::to_string(manager->NatEnabled() ? 1 : 0) + ", name '" + name +
                  "', players " + std::to_string(manager->PlayerCount() + extra) + " of " +
                  std::to_string(manager->MaxConnections() + extra) + (dedicatedServer != 0 ? ", dedicated" : "") +
                  ", comment '" + comment + "'")
                     .c_str(),
                 ReportMode::Log);
    }
}

void HostListClient::Unregister()
{
    if (NetworkManager* manager = NetworkManager::Get()) {
        // Without a connection no removal is sent and only the local state is forgotten.
        if (manager->Peer().IsConnected(serverAddress))
            registrationPlugin->RemoveRow(category, static_cast<uint32_t>(rowId), serverAddress, false);
        if (manager->IsServer())
            manager->Peer().DetachPlugin(*registrationPlugin);
    }
    // Cleared after the removal, which needs both the row id and the category.
    rowId = -1;
    category.clear();
    name.clear();
    comment.clear();
    // Stops the periodic updates and lets Update close the query peer once it is idle.
    registered = 0;
}

// ---- The frame ----------------------------------------------------------------------------

void HostListClient::Update()
{
    if (queryPeer == nullptr)
        return;
    const int64_t now = secondsSource();
    // An interval of 0 or less turns the periodic update off. With 30, a registration sent at 100
    // is looked at again from 131 on.
    if (updateInterval > 0 && registered != 0 && now - lastSendTime > updateInterval && name.size() > 1 &&
        awaitingConnection == 0)
        UpdateRegistration();
    // A last request at 100 closes the peer at 121, unless a host is registered or waiting for its
    // connection.
    if (queryPeer->IsActive() && registered == 0 && awaitingConnection == 0 &&
        now - lastRequestTime > QueryPeerIdleSeconds)
        queryPeer->Shutdown(50, 0, 3);
    // Asked again because the shutdown just above may have stopped the peer.
    if (!queryPeer->IsActive())
        return;
    while (PacketRecord* packet = queryPeer->Receive()) {
        HandlePacket(*packet);
        queryPeer->FreePacket(packet);
    }
}

void HostListClient::HandlePacket(const PacketRecord& packet)
{
    // The message id is the first byte, so an empty packet has nothing to switch on. The readers
    // below also rely on this byte being there.
    if (packet.data.empty())
        return;
    const std::string server = serverAddress.ToText(true);
    switch (packet.data[0]) {
    case PacketMessageId::ConnectionAccepted:
        Log("Connected to the host-list server at %s", server.c_str());
        if (awaitingConnection != 0) {
            // Cleared first, or RegisterHost would return at its own check. The copies keep its
            // arguments apart from the fields it assigns.
            awaitingConnection = 0;
            const std::string storedCategory = category, storedName = name, storedComment = comment;
            RegisterHost(storedCategory, storedName, storedComment);
        }
        if (requestPending != 0) {
            requestPending = 0;
            RequestHostList(category);
        }
        break;
    case PacketMessageId::ConnectionAttemptFailed:
        Error("The connection attempt to the host-list server " + server + " failed");
        Event(ConnectFailed, 15);
        // Either a registration or a query may have been waiting for this connection, so both
        // waits end.
        awaitingConnection = 0;
        requestPending = 0;
        registered = 0;
        break;
    case PacketMessageId::AlreadyConnected:
        Error("Already connected to the host-list server " + server);
        Event(ConnectFailed, 16);
        requestPending = 0;
        break;
    case PacketMessageId::DisconnectionNotification:
        Log("The host-list server %s closed the connection", server.c_str());
        Event(Disconnected, 19);
        requestPending = 0;
        break;
    case PacketMessageId::ConnectionLost: {
        const NetworkManager* manager = NetworkManager::Get();
        if (manager != nullptr && manager->IsServer()) {
            Log("The connection to the host-list server %s was lost: registering again", server.c_str());
            // UpdateRegistration finds the connection gone, starts a new one and sets
            // awaitingConnection again; the accepted connection then leads back to RegisterHost.
            awaitingConnection = 0;
            registered = 0;
            UpdateRegistration();
        } else {
            Error("The connection to the host-list server " + server + " was lost");
            Event(Disconnected, 20);
            requestPending = 0;
        }
        break;
    }
    case PacketMessageId::ConnectionRefused:
        Error("The host-list server " + server + " refused the connection");
        Event(ConnectFailed, 22);
        break;
    case PacketMessageId::TableQueryResult: OnTableReply(packet); break;
    case PacketMessageId::TableUpdateResult: Error("The host-list server refused the registration"); break;
    case PacketMessageId::TableRemoveResult: Error("The host-list server refused to remove the registration"); break;
    case RowIdReply: {
        PacketBitStream stream(packet.data.data(), packet.data.size());
        uint64_t value = 0;
        // The first 8 bits are the message id, so the reply needs 5 bytes in all.
        if (!stream.SkipBits(8) || !stream.ReadUnsigned(value, 32)) {
            Error("A host-list row id reply from " + packet.sender.ToText(true) + " is too short");
            break;
        }
        // 0xFFFFFFFF becomes -1 and so reads as having no row.
        rowId = static_cast<int32_t>(static_cast<uint32_t>(value));
        Log("The host-list server gave row id %d", rowId);
        Event(HostEvent, 3);
        break;
    }
    case NewAddressesReply: OnNewAddresses(packet); break;
    case NoticeReply: OnNotice(packet); break;
    default: {
        if (const NetworkManager* manager = NetworkManager::Get())
            manager->NetworkLogError("Unknown packet %u from the host-list server %s", packet.data[0],
                                     packet.sender.ToText(true).c_str());
        break;
    }
    }
}

void HostListClient::OnTableReply(const PacketRecord& packet)
{
    Log("Received a host list from %s", packet.sender.ToText(true).c_str());
    TableDatabase::Table table;
    // Skips the message id; the size cannot wrap below zero, as HandlePacket has turned empty
    // packets away.
    const bool readable = TableDatabase::ReadTable(packet.data.data() + 1, packet.data.size() - 1, table);
    // The old list goes even if the new one cannot be read, and the event at the end is still
    // sent, so its receivers then find an empty list.
    hostList.clear();
    if (!readable)
        Error("The host list from " + packet.sender.ToText(true) + " could not be read");
    for (const TableDatabase::Row& row : readable ? table.rows : std::vector<TableDatabase::Row>{}) {
        // The count is tested first, which keeps the cell numbers after it in range. Port 0 counts
        // as a missing field; one bad row does not cost the others.
        if (row.cells.size() < ReplyCellCount || !row.cells[ReplyName].HasText() ||
            !row.cells[ReplyAddresses].HasBytes() || row.cells[ReplyPort].Number() == 0.0 ||
            !row.cells[ReplyServerText].HasText()) {
            Error("A host-list row lacks fields and is skipped");
            continue;
        }
        HostRecord record;
        record.usesNat = static_cast<int32_t>(row.cells[ReplyNat].Number());
        // Taken from the stored category, not from the row.
        record.category = category;
        record.name = row.cells[ReplyName].text;
        record.connectedPlayers = static_cast<int32_t>(row.cells[ReplyPlayers].Number());
        record.playerLimit = static_cast<int32_t>(row.cells[ReplyLimit].Number());
        const std::vector<uint8_t>& addresses = row.cells[ReplyAddresses].bytes;
        // A cell that does not divide evenly is not split at all; the host stays in the list
        // without addresses.
        if (addresses.size() % LocalAddresses::SlotBytes != 0) {
            Error("A host-list row's address cell of " + std::to_string(addresses.size()) +
                  " bytes is not a whole number of addresses");
        } else {
            // A slot that starts with a zero byte is unused and ends the list.
            for (size_t offset = 0; offset < addresses.size() && addresses[offset] != 0;
                 offset += LocalAddresses::SlotBytes) {
                const char* entry = reinterpret_cast<const char*>(addresses.data() + offset);
                // An address that fills its slot has no zero at the end, so the length is limited
                // to the slot.
                record.addresses.emplace_back(entry, strnlen(entry, LocalAddresses::SlotBytes));
            }
        }
        record.port = static_cast<int32_t>(row.cells[ReplyPort].Number());
        record.passwordProtected = row.cells[ReplyPassword].Number() != 0.0 ? 1 : 0;
        // The comment may be missing, unlike the name and the server's text checked above.
        record.comment = TextOf(row.cells[ReplyComment]);
        record.serverText = row.cells[ReplyServerText].text;
        hostList.push_back(std::move(record));
    }
    Event(HostEvent, 4);
}

// Moves the client to another host-list server: the first address is the new server's, the second
// goes to the manager as the facilitator's. A server registers again over the manager's peer,
// another process repeats its query.
void HostListClient::OnNewAddresses(const PacketRecord& packet)
{
    PacketBitStream stream(packet.data.data(), packet.data.size());
    PeerAddress addresses[2];
    stream.SkipBits(8);
    // Both addresses are read before anything changes, so a reply that is too short leaves the old
    // server in use. The packet needs 1 + 2 * 6 = 13 bytes.
    for (PeerAddress& address : addresses) {
        uint8_t complemented[4];
        uint64_t port = 0;
        if (!stream.ReadBits(complemented, 32) || !stream.ReadUnsigned(port, 16)) {
            Error("A host-list address reply from " + packet.sender.ToText(true) + " is too short");
            return;
        }
        // The address bytes travel inverted: 0x3F is read back as 0xC0, which is 192.
        for (int byte = 0; byte < 4; ++byte)
            address.ip[byte] = static_cast<uint8_t>(~complemented[byte]);
        address.port = PortFromWire(port);
    }
    NetworkManager* manager = NetworkManager::Get();
    // Copied before serverAddress is overwritten, since the connection to close is the one to the
    // old server.
    const PeerAddress oldServer = serverAddress;
    if (manager != nullptr) {
        manager->SwitchFacilitator(addresses[1]);
        manager->SetHostListServerAddress(oldServer);
    }
    serverAddress = addresses[0];
    awaitingConnection = 0;
    registered = 0;
    if (manager != nullptr && manager->IsServer()) {
        manager->Peer().CloseConnection(oldServer, true, 0, 3);
        Log("The host-list server moved to %s", serverAddress.ToText(true).c_str());
        // The manager's peer has no connection to the new address yet, so this starts one, and the
        // registration is sent when it is accepted.
        UpdateRegistration();
    } else {
        Log("The host-list server moved to %s", serverAddress.ToText(true).c_str());
        // The query peer holds one connection, so the one to the old server has to go before the
        // request is repeated.
        StopQueryPeer();
        RequestAgain();
    }
}

// The notice is a message id, a 32-bit length and that many bytes. A packet of 10 bytes leaves 5
// for the text, so a length of 6 is refused.
void HostListClient::OnNotice(const PacketRecord& packet)
{
    PacketBitStream stream(packet.data.data(), packet.data.size());
    uint64_t length = 0;
    stream.SkipBits(8);
    // The length comes from the server: it must fit in the bytes that arrived.
    if (!stream.ReadUnsigned(length, 32) || length > stream.BitsLeft() / 8) {
        Error("A host-list server notice from " + packet.sender.ToText(true) + " is shorter than its length");
        return;
    }
    if (length == 0)
        return;
    // Allocated only after the length was checked against the bytes left, so the packet's size
    // limits it.
    std::string notice(length, '\0');
    stream.ReadBytes(reinterpret_cast<uint8_t*>(notice.data()), length);
    // Passed on as C text, so the report ends at the first zero byte in the notice.
    ReportAt(("The host-list server says: " + notice).c_str(), ReportMode::Log);
}
