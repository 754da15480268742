#pragma once
// The table-database plug-in: a client asks a table server for a whole table, adds or
// updates a row of it, or removes one. Tables are named; a row is a list of cells, each a
// number (a double), a text or bytes. The server side is whoever answers these frames (the
// host-list server). Results reach the caller as the layer's own packets: 78 with the table
// (its bytes after the id read with ReadTable), 79 a refused update, 80 a refused removal.
//
// Payload of every frame: [operation byte][fields], most significant byte first. Every
// decoder reads outside data: counts and lengths are checked against the bytes left before
// anything is reserved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/packet/packet_plugin.h"

namespace TableDatabase {

enum class ColumnType : uint8_t {
    Number = 0,
    Text = 1,
    Bytes = 2,
};

constexpr size_t ColumnNameBytes = 64;
constexpr size_t TagBytes = 2;

enum class Operation : uint8_t {
    Query = 1,        // client: [tag][table name]
    UpdateRow = 2,    // client: [tag][table name][mode][has row id][u32 row id][u8 count][cells]
    RemoveRow = 3,    // client: [table name][u32 row id]
    QueryResult = 4,  // server: the table (EncodeTable)
    UpdateRefused = 5,
    RemoveRefused = 6,
};

// One cell's value; an unset cell has no value of any type.
struct Cell {
    bool isSet = false;
    ColumnType type = ColumnType::Number;
    double number = 0.0;
    std::string text;
    std::vector<uint8_t> bytes;

    bool HasText() const { return isSet && type == ColumnType::Text; }
    bool HasBytes() const { return isSet && type == ColumnType::Bytes; }
    double Number() const { return isSet && type == ColumnType::Number ? number : 0.0; }
};

// A cell update: the column (name in a 64-byte field, and type) and its new value.
struct CellUpdate {
    char columnName[ColumnNameBytes] = {};
    ColumnType columnType = ColumnType::Number;
    Cell value;

    void SetColumn(const char* name, ColumnType type);
    void SetNumber(double number);
    void SetText(const std::string& text);
    void SetBytes(const uint8_t* bytes, size_t length);
    void Clear();
};

struct Row {
    uint32_t rowId = 0;
    std::vector<Cell> cells;
};

struct Table {
    std::vector<std::string> columnNames;
    std::vector<ColumnType> columnTypes;
    std::vector<Row> rows;
};

struct Query {
    uint8_t tag[TagBytes] = {};
    std::string tableName;
};

struct RowUpdate {
    uint8_t tag[TagBytes] = {};
    std::string tableName;
    uint8_t mode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<CellUpdate> cells;
};

struct RowRemoval {
    std::string tableName;
    uint32_t rowId = 0;
};

std::vector<uint8_t> EncodeQuery(const Query& query);
std::vector<uint8_t> EncodeRowUpdate(const RowUpdate& update);
std::vector<uint8_t> EncodeRowRemoval(const RowRemoval& removal);
// [u8 QueryResult][u16 columns][per column: name, type][u32 rows][per row: u32 row id, then
// per column: u8 set, and when set the value of the column's type].
std::vector<uint8_t> EncodeTable(const Table& table);

// Each decoder answers false for a payload of another operation or a malformed one.
bool DecodeQuery(const uint8_t* bytes, size_t length, Query& query);
bool DecodeRowUpdate(const uint8_t* bytes, size_t length, RowUpdate& update);
bool DecodeRowRemoval(const uint8_t* bytes, size_t length, RowRemoval& removal);
// Reads a query result (the bytes of packet 78 after its id).
bool ReadTable(const uint8_t* bytes, size_t length, Table& table);

}  // namespace TableDatabase

class TableDatabasePlugin final : public PacketPlugin {
public:
    TableDatabasePlugin() : PacketPlugin(PacketPluginKind::TableDatabase) {}

    // Each answers whether the frame was queued; false when not attached or not connected.
    bool QueryTable(const uint8_t tag[TableDatabase::TagBytes], const std::string& tableName,
                    const PeerAddress& target, bool broadcast);
    bool UpdateRow(const uint8_t tag[TableDatabase::TagBytes], const std::string& tableName, uint8_t mode,
                   bool hasRowId, uint32_t rowId, const TableDatabase::CellUpdate* cells, uint32_t cellCount,
                   const PeerAddress& target, bool broadcast);
    bool RemoveRow(const std::string& tableName, uint32_t rowId, const PeerAddress& target, bool broadcast);

    // A server's answer becomes packet 78, 79 or 80 from that server; anything else is dropped.
    void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override;

private:
    bool SendFrame(const std::vector<uint8_t>& payload, const PeerAddress& target, bool broadcast);
};
