// The byte cursor's one rule past the end, which every reader of the core
// relies on: bytes there read as 0 and mark the cursor, and it never moves
// past the end.
#include <gtest/gtest.h>

#include "byte_cursor.h"

TEST(ByteCursor, ReadsPastTheEndAsZeroAndMarksTheCursor)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56};
    ByteCursor in(bytes, sizeof bytes);
    EXPECT_EQ(in.u16be(), 0x1234u);
    EXPECT_FALSE(in.overrun);
    EXPECT_EQ(in.u32be(), 0x56000000u);  // one byte there, three past the end
    EXPECT_TRUE(in.overrun);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.pos, sizeof bytes);

    ByteCursor little(bytes, sizeof bytes);
    EXPECT_EQ(little.u16le(), 0x3412u);
    EXPECT_EQ(little.u16le(), 0x0056u);
    EXPECT_TRUE(little.overrun);
}

TEST(ByteCursor, SkipsStopAtTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    ByteCursor in(bytes, sizeof bytes);
    in.skip(4);
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.overrun);  // up to the end is not past it
    ByteCursor far(bytes, sizeof bytes, 1);
    EXPECT_TRUE(far.has(3));
    EXPECT_FALSE(far.has(4));
    far.skip(UINT64_MAX);
    EXPECT_TRUE(far.atEnd());
    EXPECT_TRUE(far.overrun);
    EXPECT_EQ(far.u8(), 0);
    // Started past the end, a cursor is at the end and already overrun.
    ByteCursor beyond(bytes, sizeof bytes, 9);
    EXPECT_EQ(beyond.pos, sizeof bytes);
    EXPECT_TRUE(beyond.overrun);
}
