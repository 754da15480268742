#pragma once
// HostListClient (persistent id 155, global manager slot 14): a game server announces itself
// on a host-list server, and players read the list of games of one category from it. The
// server keeps one table per category through the table-database plug-in; a registered game
// is one row and a reply is the whole table.
//
// Queries go through the client's own peer; registration, updates and removal go through the
// network manager's peer, so that the host-list server sees the game's own address and port.
// Results go out to every entity as three events: HostListFailedMessage (connect failures),
// HostListDisconnectedMessage and HostListEventMessage, each with its code.
//
// The server's packets are outside data: the table and every length are checked before use.
// Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "objects/manager_object.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/table_database_plugin.h"

struct HostRecord {
    int32_t usesNat = 0;
    std::string category;
    std::string name;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> addresses;
    int32_t port = 0;
    uint8_t passwordProtected = 0;
    std::string comment;
    std::string serverText;
};

class HostListClient : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 155;
    static constexpr int32_t GlobalManagerSlot = 14;
    static constexpr uint16_t DefaultPort = 23466;
    static constexpr int32_t DefaultUpdateInterval = 10;
    static constexpr uint32_t CellCount = 8;
    static constexpr uint8_t RowUpdateMode = 1;
    // The tag ahead of every table name; the host-list server expects the same.
    static constexpr uint8_t TableTag[TableDatabase::TagBytes] = {'H', 'L'};
    // The registration cells' column names, in cell order; the server's tables use the same.
    static constexpr const char* ColumnNames[CellCount] = {"nat",      "gameName", "players", "playerLimit",
                                                           "password", "addresses", "port",   "comment"};
    // Host-list replies from the server, and event codes.
    static constexpr uint8_t RowIdReply = 200;
    static constexpr uint8_t NewAddressesReply = 201;
    static constexpr uint8_t NoticeReply = 202;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // Every engine start-up fills the class transfer table anew.
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // The client lives in the global managers file but keeps nothing there: everything it
    // holds comes from the running game.
    template <class Visitor>
    void Fields(Visitor&)
    {
    }

    HostListClient(MemoryLabel label, CreateMode mode);
    ~HostListClient() override;

    // The client in slot 14, or null.
    static HostListClient* Get();

    // ---- Settings of the process -----------------------------------------------------------
    // The server's host, used when its address is 0; empty by default (no built-in host).
    static std::string& DefaultServerHost();
    // Calendar time in whole seconds; the system clock unless a test replaces it.
    using SecondsSource = int64_t (*)();
    static void SetSecondsSource(SecondsSource source);

    // ---- Operations ------------------------------------------------------------------------
    void RequestHostList(const std::string& category);
    void RegisterHost(const std::string& category, const std::string& name, const std::string& comment);
    void Unregister();
    void ClearHostList() { hostList.clear(); }
    std::vector<HostRecord> CopyHostList() const { return hostList; }
    // A packet from the host-list server, from the client's own peer or the manager's.
    void HandlePacket(const PacketRecord& packet);
    // Once per frame.
    void Update();
    // The quit operation: back to the defaults, the query peer shut down.
    void Reset() override;

    // ---- Accessors ---------------------------------------------------------------------------
    bool SetServerAddress(const char* host);
    std::string ServerAddressText() const { return serverAddress.ToText(false); }
    const PeerAddress& ServerAddress() const { return serverAddress; }
    uint16_t ServerPort() const { return serverAddress.port; }
    void SetServerPort(uint16_t port) { serverAddress.port = port; }
    int32_t UpdateInterval() const { return updateInterval; }
    void SetUpdateInterval(int32_t seconds) { updateInterval = seconds; }
    bool DedicatedServer() const { return dedicatedServer != 0; }
    void SetDedicatedServer(bool on) { dedicatedServer = on ? 1 : 0; }
    int32_t RowId() const { return rowId; }
    bool Registered() const { return registered != 0; }
    bool AwaitingConnection() const { return awaitingConnection != 0; }
    bool RequestPending() const { return requestPending != 0; }
    const std::string& Category() const { return category; }
    PacketPeer& QueryPeer() { return *queryPeer; }

private:
    bool ResolveServerAddress();
    void ConnectQueryPeer();
    void ConnectManagerPeer(PacketPeer& managerPeer);
    bool EnsureManagerConnected();
    bool BuildRegistrationCells(const std::string& gameName, const std::string& gameComment);
    void SendRowUpdate(bool withRowId);
    void UpdateRegistration();
    void StopQueryPeer();
    void RequestAgain();
    void OnTableReply(const PacketRecord& packet);
    void OnNewAddresses(const PacketRecord& packet);
    void OnNotice(const PacketRecord& packet);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Event(int32_t kind, int32_t code) const;

    PacketPeer* queryPeer = nullptr;
    TableDatabasePlugin queryPlugin;
    TableDatabasePlugin* registrationPlugin = nullptr;
    uint8_t awaitingConnection = 0;
    uint8_t requestPending = 0;
    std::string category;
    std::string name;
    std::string comment;
    std::vector<HostRecord> hostList;
    int32_t rowId = -1;
    uint8_t registered = 0;
    int64_t lastSendTime = 0;
    PeerAddress serverAddress;
    int32_t updateInterval = DefaultUpdateInterval;
    TableDatabase::CellUpdate cells[CellCount];
    uint8_t dedicatedServer = 0;
    int64_t lastRequestTime = 0;
};
