/*
 * Stores host rows in memory and records what clients asked for, so a test can check both sides.
 * Table messages reach Handle through the plugin, which decodes them as a query, an update or a
 * removal and works on the table of that name. Ordinary packets carry nothing of interest here,
 * and Pump merely frees them. The row id sent back for a new row is what a client must use to
 * change or remove that row later.
 */
#pragma once
// Test helper: a host-list server on 127.0.0.1 built on the packet library. It keeps one
// table per category: four columns of its own, the eight registered ones, and a text it adds
// after them. A row update without a row id adds a row and answers 200 with the new id; one
// with a row id replaces that row's registered cells. A query answers the whole table.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/network/multiplayer/host_list_client.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/table_database_plugin.h"

class FakeHostListServer {
public:
    static constexpr const char* ServerText = "fake host-list server";
    // Also the offset from a registered cell's index to its place in a row: registered cell 0 is
    // stored at 4.
    static constexpr size_t OwnColumns = 4;

    FakeHostListServer() : plugin(*this)
    {
        PacketPeerSettings settings;
        settings.bindAddress = "127.0.0.1";
        peer = CreatePacketPeer(settings);
        peer->Start(8, 1, 0, -99999);
        peer->SetMaxIncomingConnections(8);
        peer->AttachPlugin(plugin);
    }
    ~FakeHostListServer() { DestroyPacketPeer(peer); }
    // A copy would share the raw peer pointer and destroy it twice.
    FakeHostListServer(const FakeHostListServer&) = delete;
    FakeHostListServer& operator=(const FakeHostListServer&) = delete;

    uint16_t Port() const { return peer->BoundAddress().port; }

    void Pump()
    {
        while (PacketRecord* packet = peer->Receive())
            peer->FreePacket(packet);
        peer->EndFrame(0);
    }

    // Every row update received, in order.
    std::vector<TableDatabase::RowUpdate> updates;
    std::vector<TableDatabase::RowRemoval> removals;
    size_t queries = 0;
    // Keyed by category name. An entry appears on first use, even when that use is a query or a
    // removal.
    std::map<std::string, TableDatabase::Table> tables;

private:
    class ServerPlugin final : public PacketPlugin {
    public:
        explicit ServerPlugin(FakeHostListServer& owner)
            : PacketPlugin(PacketPluginKind::TableDatabase), server(owner)
        {
        }
        void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
        {
            server.Handle(sender, bytes, length);
        }

    private:
        FakeHostListServer& server;
    };

    // Finds the table or creates it with its columns and no rows. The reference stays valid when
    // other tables are added, as a map does not move its entries.
    TableDatabase::Table& TableOf(const std::string& name)
    {
        auto found = tables.find(name);
        if (found != tables.end())
            return found->second;
        TableDatabase::Table& table = tables[name];
        for (const char* own : {"rowId", "lastPing", "externalAddress", "externalPort"}) {
            table.columnNames.emplace_back(own);
            table.columnTypes.push_back(TableDatabase::ColumnType::Number);
        }
        // Matched by position with HostListClient::ColumnNames, so a change in the order there has
        // to be made here as well.
        static constexpr TableDatabase::ColumnType Types[HostListClient::CellCount] = {
            TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text,   TableDatabase::ColumnType::Number,
            TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Bytes,
            TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text};
        for (uint32_t index = 0; index < HostListClient::CellCount; ++index) {
            table.columnNames.emplace_back(HostListClient::ColumnNames[index]);
            table.columnTypes.push_back(Types[index]);
        }
        // The last of 13 columns: 4 own, 8 registered and this one. Store relies on it being last.
        table.columnNames.emplace_back("serverText");
        table.columnTypes.push_back(TableDatabase::ColumnType::Text);
        return table;
    }

    void Handle(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        TableDatabase::Query query;
        TableDatabase::RowUpdate update;
        TableDatabase::RowRemoval removal;
        // The decoders are tried in turn and the first that accepts the bytes decides. A message
        // none of them accepts is ignored.
        if (TableDatabase::DecodeQuery(bytes, length, query)) {
            ++queries;
            // A query for an unknown category is answered with a table that has columns but no
            // rows.
            const std::vector<uint8_t> reply = TableDatabase::EncodeTable(TableOf(query.tableName));
            peer->SendPluginFrame(PacketPluginKind::TableDatabase, reply.data(), reply.size(), sender, false);
        } else if (TableDatabase::DecodeRowUpdate(bytes, length, update)) {
            // Recorded as received, before Store applies it, so tests see the client's own cells
            // and row id.
            updates.push_back(update);
            Store(sender, update);
        } else if (TableDatabase::DecodeRowRemoval(bytes, length, removal)) {
            removals.push_back(removal);
            auto& rows = TableOf(removal.tableName).rows;
            for (auto it = rows.begin(); it != rows.end(); ++it) {
                if (it->rowId == removal.rowId) {
                    // Erasing invalidates the iterator, so the loop has to end here. An id that is
                    // not found leaves the rows as they are.
                    rows.erase(it);
                    break;
                }
            }
        }
    }

    void Store(const PeerAddress& sender, const TableDatabase::RowUpdate& update)
    {
        TableDatabase::Table& table = TableOf(update.tableName);
        TableDatabase::Row* row = nullptr;
        // Without a row id nothing matches and the pointer stays null, which means a new row.
        for (TableDatabase::Row& existing : table.rows)
            row = update.hasRowId && existing.rowId == update.rowId ? &existing : row;
        // Also taken when the update names a row id that is not in the table. The row then gets a
        // fresh id, not the one that was asked for.
        if (row == nullptr) {
            table.rows.emplace_back();
            row = &table.rows.back();
            // The counter is shared by all categories, so an id is not reused in another table.
            row->rowId = nextRowId++;
            // Makes a cell for every column, so that the last one can be filled here and the
            // registered ones below.
            row->cells.resize(table.columnNames.size());
            row->cells.back().isSet = true;
            row->cells.back().type = TableDatabase::ColumnType::Text;
            row->cells.back().text = ServerText;
            PacketBitStream answer;
            // One byte of message id and then the 32-bit row id. It is sent for new rows only;
            // replacing a row gives no answer.
            answer.WriteUnsigned(HostListClient::RowIdReply, 8);
            answer.WriteUnsigned(row->rowId, 32);
            PacketTarget target;
            target.address = sender;
            peer->Send(answer, 1, PacketReliability::ReliableOrdered, 0, target, false);
        }
        // The bound leaves out the last cell: with 13 cells, indices 0 to 7 fill places 4 to 11
        // and the server text at 12 is kept. Extra cells are dropped, and a shorter update leaves
        // the remaining cells unchanged.
        for (size_t index = 0; index < update.cells.size() && OwnColumns + index + 1 < row->cells.size(); ++index)
            row->cells[OwnColumns + index] = update.cells[index].value;
    }

    PacketPeer* peer = nullptr;
    ServerPlugin plugin;
    // Starts above zero, so the first id differs from a row id left at zero.
    uint32_t nextRowId = 7;
};
