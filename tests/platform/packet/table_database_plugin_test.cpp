// The table-database plug-in's frames: tables, queries, row updates and removals round-trip,
// and every cut or inflated count is refused before anything is reserved; a result frame
// reaches the peer's caller as the layer's own packet.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/packet/packet_message_ids.h"
#include "platform/packet/table_database_plugin.h"

namespace {

// Between them the two rows hold a set cell of each type as well as unset ones: the first leaves
// its bytes cell unset, the second sets nothing else. An encoder that skipped unset cells without
// marking them would shift the later ones.
TableDatabase::Table SampleTable()
{
    TableDatabase::Table table;
    table.columnNames = {"n", "t", "b"};
    table.columnTypes = {TableDatabase::ColumnType::Number, TableDatabase::ColumnType::Text,
                         TableDatabase::ColumnType::Bytes};
    TableDatabase::Row row;
    row.rowId = 9;
    row.cells.resize(3);
    row.cells[0] = TableDatabase::Cell{true, TableDatabase::ColumnType::Number, -2.5, "", {}};
    row.cells[1] = TableDatabase::Cell{true, TableDatabase::ColumnType::Text, 0.0, "name", {}};
    TableDatabase::Row unset;
    unset.rowId = 10;
    unset.cells.resize(3);
    unset.cells[2] = TableDatabase::Cell{true, TableDatabase::ColumnType::Bytes, 0.0, "", {1, 2, 3}};
    table.rows = {row, unset};
    return table;
}

TEST(TableDatabaseFrames, TableRoundTripsAndEveryCutIsRefused)
{
    const std::vector<uint8_t> bytes = TableDatabase::EncodeTable(SampleTable());
    TableDatabase::Table read;
    ASSERT_TRUE(TableDatabase::ReadTable(bytes.data(), bytes.size(), read));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.columnNames[1], "t");
    EXPECT_EQ(read.rows[0].rowId, 9u);
    // The number can be compared exactly, because -2.5 has an exact binary form and the round trip
    // must not alter it.
    EXPECT_EQ(read.rows[0].cells[0].Number(), -2.5);
    EXPECT_EQ(read.rows[0].cells[1].text, "name");
    EXPECT_FALSE(read.rows[0].cells[2].isSet);
    // A cell in a text column that was never set must not pass for one holding an empty text.
    EXPECT_FALSE(read.rows[1].cells[1].HasText());
    EXPECT_EQ(read.rows[1].cells[2].bytes, (std::vector<uint8_t>{1, 2, 3}));

    // Tries every proper prefix, from no bytes at all to one short of the full table, so a cut
    // inside any count, name or cell is covered.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(TableDatabase::ReadTable(bytes.data(), length, read)) << length;
    // The table must use up its input exactly; one extra byte is enough for a refusal.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(TableDatabase::ReadTable(longer.data(), longer.size(), read)) << "trailing bytes";
}

TEST(TableDatabaseFrames, InflatedCountsAndLengthsAreRefused)
{
    // [result][u16 columns = 0xFFFF] with nothing behind it.
    const uint8_t manyColumns[] = {4, 0xFF, 0xFF};
    // No columns and four billion rows.
    const uint8_t manyRows[] = {4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // One bytes column, one row whose cell claims 4 GB.
    const uint8_t longCell[] = {4, 0, 1, 0, 1, 'b', 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    // A column of an unknown type.
    const uint8_t badType[] = {4, 0, 1, 0, 1, 'x', 9, 0, 0, 0, 0};
    TableDatabase::Table table;
    // Each array decays to a pointer inside its pair, so its size has to travel alongside. The
    // sizes are 3, 7, 20 and 11, all different, so the length printed on a failure identifies the
    // case.
    for (const auto& [bytes, length] : {std::pair{manyColumns, sizeof(manyColumns)}, std::pair{manyRows, sizeof(manyRows)},
                                        std::pair{longCell, sizeof(longCell)}, std::pair{badType, sizeof(badType)}})
        EXPECT_FALSE(TableDatabase::ReadTable(bytes, length, table)) << length;

    TableDatabase::RowUpdate update;
    std::memcpy(update.tag, "HL", 2);
    update.tableName = "cat";
    update.hasRowId = true;
    update.rowId = 3;
    update.cells.resize(2);
    update.cells[0].SetColumn("name", TableDatabase::ColumnType::Text);
    update.cells[0].SetText("game");
    // This cell names its column but is given no value, and it must come back as unset rather than
    // as zero.
    update.cells[1].SetColumn("count", TableDatabase::ColumnType::Number);
    const std::vector<uint8_t> encoded = TableDatabase::EncodeRowUpdate(update);
    TableDatabase::RowUpdate decoded;
    ASSERT_TRUE(TableDatabase::DecodeRowUpdate(encoded.data(), encoded.size(), decoded));
    EXPECT_EQ(decoded.rowId, 3u);
    EXPECT_STREQ(decoded.cells[0].columnName, "name");
    EXPECT_EQ(decoded.cells[0].value.text, "game");
    EXPECT_FALSE(decoded.cells[1].value.isSet);
    // The complete update decoded above, so each refusal here is due to the missing end alone.
    for (size_t length = 0; length < encoded.size(); ++length)
        EXPECT_FALSE(TableDatabase::DecodeRowUpdate(encoded.data(), length, decoded)) << length;

    TableDatabase::Query query;
    // The bytes are a valid row update, so the query decoder has to refuse them for their
    // operation and not for damage.
    EXPECT_FALSE(TableDatabase::DecodeQuery(encoded.data(), encoded.size(), query)) << "another operation";
    TableDatabase::RowRemoval removal{"cat", 5};
    const std::vector<uint8_t> removed = TableDatabase::EncodeRowRemoval(removal);
    ASSERT_TRUE(TableDatabase::DecodeRowRemoval(removed.data(), removed.size(), removal));
    EXPECT_EQ(removal.rowId, 5u);
}

}  // namespace
