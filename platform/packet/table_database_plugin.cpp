#include "platform/packet/table_database_plugin.h"

#include <cstring>

#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/packet_string_codec.h"

namespace TableDatabase {

namespace {

// Texts and byte cells travel with a 32-bit length; a cell longer than this is refused by the
// reader, so one frame cannot ask for an allocation far beyond what it carries.
constexpr uint64_t MaxCellBytes = 1u << 20;

void WriteNumber(PacketBitStream& stream, double number)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof(bits));
    stream.WriteUnsigned(bits, 64);
}

bool ReadNumber(PacketBitStream& stream, double& number)
{
    uint64_t bits = 0;
    if (!stream.ReadUnsigned(bits, 64))
        return false;
    std::memcpy(&number, &bits, sizeof(number));
    return true;
}

void WriteByteArray(PacketBitStream& stream, const uint8_t* bytes, size_t length)
{
    stream.WriteUnsigned(length, 32);
    stream.WriteBytes(bytes, length);
}

bool ReadByteArray(PacketBitStream& stream, std::vector<uint8_t>& bytes)
{
    uint64_t length = 0;
    if (!stream.ReadUnsigned(length, 32) || length > MaxCellBytes || length > stream.BitsLeft() / 8)
        return false;
    bytes.resize(length);
    return length == 0 || stream.ReadBytes(bytes.data(), length);
}

bool ReadText(PacketBitStream& stream, std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!ReadByteArray(stream, bytes))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

void WriteValue(PacketBitStream& stream, ColumnType type, const Cell& cell)
{
    switch (type) {
    case ColumnType::Number: WriteNumber(stream, cell.number); break;
    case ColumnType::Text:
        WriteByteArray(stream, reinterpret_cast<const uint8_t*>(cell.text.data()), cell.text.size());
        break;
    case ColumnType::Bytes: WriteByteArray(stream, cell.bytes.data(), cell.bytes.size()); break;
    }
}

bool ReadValue(PacketBitStream& stream, ColumnType type, Cell& cell)
{
    cell.isSet = true;
    cell.type = type;
    switch (type) {
    case ColumnType::Number: return ReadNumber(stream, cell.number);
    case ColumnType::Text: return ReadText(stream, cell.text);
    case ColumnType::Bytes: return ReadByteArray(stream, cell.bytes);
    }
    return false;
}

bool ReadColumnType(PacketBitStream& stream, ColumnType& type)
{
    uint64_t value = 0;
    if (!stream.ReadUnsigned(value, 8) || value > static_cast<uint64_t>(ColumnType::Bytes))
        return false;
    type = static_cast<ColumnType>(value);
    return true;
}

std::vector<uint8_t> Bytes(const PacketBitStream& stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

// Opens a payload for reading and checks its operation byte.
bool Open(PacketBitStream& stream, const uint8_t* bytes, size_t length, Operation operation)
{
    if (bytes == nullptr || length == 0 || bytes[0] != static_cast<uint8_t>(operation))
        return false;
    stream.Wrap(bytes, length);
    return stream.SkipBits(8);
}

// A whole payload is read: trailing bytes mean the frame is not what it says.
bool AtEnd(const PacketBitStream& stream) { return stream.BitsLeft() < 8; }

}  // namespace

void CellUpdate::SetColumn(const char* name, ColumnType type)
{
    std::memset(columnName, 0, sizeof(columnName));
    if (name != nullptr)
        std::strncpy(columnName, name, sizeof(columnName) - 1);
    columnType = type;
}

void CellUpdate::SetNumber(double number)
{
    Clear();
    value.isSet = true;
    value.type = ColumnType::Number;
    value.number = number;
}

void CellUpdate::SetText(const std::string& text)
{
    Clear();
    value.isSet = true;
    value.type = ColumnType::Text;
    value.text = text;
}

void CellUpdate::SetBytes(const uint8_t* bytes, size_t length)
{
    Clear();
    value.isSet = true;
    value.type = ColumnType::Bytes;
    if (bytes != nullptr)
        value.bytes.assign(bytes, bytes + length);
}

void CellUpdate::Clear() { value = Cell{}; }

std::vector<uint8_t> EncodeQuery(const Query& query)
{
    PacketBitStream stream;
    stream.WriteUnsigned(static_cast<uint8_t>(Operation::Query), 8);
    stream.WriteBytes(query.tag, TagBytes);
    PacketStringCodec::Encode(query.tableName, stream);
    return Bytes(stream);
}

std::vector<uint8_t> EncodeRowUpdate(const RowUpdate& update)
{
    PacketBitStream stream;
    stream.WriteUnsigned(static_cast<uint8_t>(Operation::UpdateRow), 8);
    stream.WriteBytes(update.tag, TagBytes);
    PacketStringCodec::Encode(update.tableName, stream);
    stream.WriteUnsigned(update.mode, 8);
    stream.WriteUnsigned(update.hasRowId ? 1 : 0, 8);
    stream.WriteUnsigned(update.rowId, 32);
    const size_t count = update.cells.size() < 255 ? update.cells.size() : 255;
    stream.WriteUnsigned(count, 8);
    for (size_t index = 0; index < count; ++index) {
        const CellUpdate& cell = update.cells[index];
        stream.WriteBytes(reinterpret_cast<const uint8_t*>(cell.columnName), ColumnNameBytes);
        stream.WriteUnsigned(static_cast<uint8_t>(cell.columnType), 8);
        const bool set = cell.value.isSet && cell.value.type == cell.columnType;
        stream.WriteUnsigned(set ? 1 : 0, 8);
        if (set)
            WriteValue(stream, cell.columnType, cell.value);
    }
    return Bytes(stream);
}

std::vector<uint8_t> EncodeRowRemoval(const RowRemoval& removal)
{
    PacketBitStream stream;
    stream.WriteUnsigned(static_cast<uint8_t>(Operation::RemoveRow), 8);
    PacketStringCodec::Encode(removal.tableName, stream);
    stream.WriteUnsigned(removal.rowId, 32);
    return Bytes(stream);
}

std::vector<uint8_t> EncodeTable(const Table& table)
{
    PacketBitStream stream;
    stream.WriteUnsigned(static_cast<uint8_t>(Operation::QueryResult), 8);
    const size_t columns = table.columnNames.size() < table.columnTypes.size() ? table.columnNames.size()
                                                                                : table.columnTypes.size();
    stream.WriteUnsigned(columns, 16);
    for (size_t column = 0; column < columns; ++column) {
        PacketStringCodec::Encode(table.columnNames[column], stream);
        stream.WriteUnsigned(static_cast<uint8_t>(table.columnTypes[column]), 8);
    }
    stream.WriteUnsigned(table.rows.size(), 32);
    for (const Row& row : table.rows) {
        stream.WriteUnsigned(row.rowId, 32);
        for (size_t column = 0; column < columns; ++column) {
            const ColumnType type = table.columnTypes[column];
            const bool set = column < row.cells.size() && row.cells[column].isSet && row.cells[column].type == type;
            stream.WriteUnsigned(set ? 1 : 0, 8);
            if (set)
                WriteValue(stream, type, row.cells[column]);
        }
    }
    return Bytes(stream);
}

bool DecodeQuery(const uint8_t* bytes, size_t length, Query& query)
{
    PacketBitStream stream;
    return Open(stream, bytes, length, Operation::Query) && stream.ReadBytes(query.tag, TagBytes) &&
           PacketStringCodec::Decode(stream, query.tableName) && AtEnd(stream);
}

bool DecodeRowUpdate(const uint8_t* bytes, size_t length, RowUpdate& update)
{
    PacketBitStream stream;
    uint64_t mode = 0, hasRowId = 0, rowId = 0, count = 0;
    if (!Open(stream, bytes, length, Operation::UpdateRow) || !stream.ReadBytes(update.tag, TagBytes) ||
        !PacketStringCodec::Decode(stream, update.tableName) || !stream.ReadUnsigned(mode, 8) ||
        !stream.ReadUnsigned(hasRowId, 8) || !stream.ReadUnsigned(rowId, 32) || !stream.ReadUnsigned(count, 8))
        return false;
    update.mode = static_cast<uint8_t>(mode);
    update.hasRowId = hasRowId != 0;
    update.rowId = static_cast<uint32_t>(rowId);
    // Each cell takes at least its name, type and set bytes.
    if (count > stream.BitsLeft() / 8 / (ColumnNameBytes + 2))
        return false;
    update.cells.assign(count, CellUpdate{});
    for (CellUpdate& cell : update.cells) {
        uint64_t set = 0;
        if (!stream.ReadBytes(reinterpret_cast<uint8_t*>(cell.columnName), ColumnNameBytes) ||
            !ReadColumnType(stream, cell.columnType) || !stream.ReadUnsigned(set, 8))
            return false;
        cell.columnName[ColumnNameBytes - 1] = '\0';
        if (set != 0 && !ReadValue(stream, cell.columnType, cell.value))
            return false;
    }
    return AtEnd(stream);
}

bool DecodeRowRemoval(const uint8_t* bytes, size_t length, RowRemoval& removal)
{
    PacketBitStream stream;
    uint64_t rowId = 0;
    if (!Open(stream, bytes, length, Operation::RemoveRow) || !PacketStringCodec::Decode(stream, removal.tableName) ||
        !stream.ReadUnsigned(rowId, 32))
        return false;
    removal.rowId = static_cast<uint32_t>(rowId);
    return AtEnd(stream);
}

bool ReadTable(const uint8_t* bytes, size_t length, Table& table)
{
    table = Table{};
    PacketBitStream stream;
    uint64_t columns = 0;
    if (!Open(stream, bytes, length, Operation::QueryResult) || !stream.ReadUnsigned(columns, 16))
        return false;
    // A column takes at least its name's length and its type.
    if (columns > stream.BitsLeft() / 8 / 3)
        return false;
    table.columnNames.resize(columns);
    table.columnTypes.resize(columns);
    for (size_t column = 0; column < columns; ++column) {
        if (!PacketStringCodec::Decode(stream, table.columnNames[column]) ||
            !ReadColumnType(stream, table.columnTypes[column]))
            return false;
    }
    uint64_t rows = 0;
    if (!stream.ReadUnsigned(rows, 32))
        return false;
    // A row takes at least its id and one set byte per column.
    if (rows > stream.BitsLeft() / 8 / (4 + columns))
        return false;
    table.rows.resize(rows);
    for (Row& row : table.rows) {
        uint64_t rowId = 0;
        if (!stream.ReadUnsigned(rowId, 32))
            return false;
        row.rowId = static_cast<uint32_t>(rowId);
        row.cells.resize(columns);
        for (size_t column = 0; column < columns; ++column) {
            uint64_t set = 0;
            if (!stream.ReadUnsigned(set, 8))
                return false;
            if (set != 0 && !ReadValue(stream, table.columnTypes[column], row.cells[column]))
                return false;
        }
    }
    if (!AtEnd(stream)) {
        table = Table{};
        return false;
    }
    return true;
}

}  // namespace TableDatabase

bool TableDatabasePlugin::SendFrame(const std::vector<uint8_t>& payload, const PeerAddress& target, bool broadcast)
{
    PacketPeer* peer = Peer();
    return peer != nullptr &&
           peer->SendPluginFrame(Kind(), payload.data(), payload.size(), target, broadcast);
}

bool TableDatabasePlugin::QueryTable(const uint8_t tag[TableDatabase::TagBytes], const std::string& tableName,
                                     const PeerAddress& target, bool broadcast)
{
    TableDatabase::Query query;
    std::memcpy(query.tag, tag, TableDatabase::TagBytes);
    query.tableName = tableName;
    return SendFrame(TableDatabase::EncodeQuery(query), target, broadcast);
}

bool TableDatabasePlugin::UpdateRow(const uint8_t tag[TableDatabase::TagBytes], const std::string& tableName,
                                    uint8_t mode, bool hasRowId, uint32_t rowId,
                                    const TableDatabase::CellUpdate* cells, uint32_t cellCount,
                                    const PeerAddress& target, bool broadcast)
{
    TableDatabase::RowUpdate update;
    std::memcpy(update.tag, tag, TableDatabase::TagBytes);
    update.tableName = tableName;
    update.mode = mode;
    update.hasRowId = hasRowId;
    update.rowId = hasRowId ? rowId : 0;
    if (cells != nullptr)
        update.cells.assign(cells, cells + cellCount);
    return SendFrame(TableDatabase::EncodeRowUpdate(update), target, broadcast);
}

bool TableDatabasePlugin::RemoveRow(const std::string& tableName, uint32_t rowId, const PeerAddress& target,
                                    bool broadcast)
{
    TableDatabase::RowRemoval removal;
    removal.tableName = tableName;
    removal.rowId = rowId;
    return SendFrame(TableDatabase::EncodeRowRemoval(removal), target, broadcast);
}

void TableDatabasePlugin::OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length)
{
    PacketPeer* peer = Peer();
    if (peer == nullptr || length == 0)
        return;
    uint8_t id = 0;
    switch (static_cast<TableDatabase::Operation>(bytes[0])) {
    case TableDatabase::Operation::QueryResult: id = PacketMessageId::TableQueryResult; break;
    case TableDatabase::Operation::UpdateRefused: id = PacketMessageId::TableUpdateResult; break;
    case TableDatabase::Operation::RemoveRefused: id = PacketMessageId::TableRemoveResult; break;
    default: return;
    }
    // The table stays whole behind the id: the caller reads it with ReadTable.
    std::vector<uint8_t> packet;
    packet.reserve(length + 1);
    packet.push_back(id);
    if (id == PacketMessageId::TableQueryResult)
        packet.insert(packet.end(), bytes, bytes + length);
    peer->QueueLocalPacket(sender, packet.data(), packet.size());
}
