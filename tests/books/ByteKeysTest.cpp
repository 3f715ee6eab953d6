#include <gtest/gtest.h>

#include <string>

#include "ByteKeys.h"

namespace {

using namespace std::string_literals;

TEST(ByteKeys, NumbersEachDistinctStringOnceInTheOrderFirstMet) {
    books::ByteKeys keys;
    // Bytes, not texts: an empty string, a NUL inside, strings that are
    // prefixes of each other, and enough of them that the table grows.
    const std::string tricky[] = {""s, "A001"s, "A001\0铅笔"s, "A001\0"s, "A00"s, "铅笔"s};
    for (std::uint32_t i = 0; i < std::size(tricky); ++i) EXPECT_EQ(keys.intern(tricky[i]), i);
    for (int i = 0; i < 5000; ++i) keys.intern("SP" + std::to_string(i));
    for (std::uint32_t i = 0; i < std::size(tricky); ++i) {
        EXPECT_EQ(keys.intern(tricky[i]), i);
        EXPECT_EQ(keys.bytes(i), tricky[i]);
        EXPECT_EQ(keys.find(tricky[i]), qint64(i));
    }
    EXPECT_EQ(keys.intern("SP4999"), std::size(tricky) + 4999);
    EXPECT_EQ(keys.find("SP5000"), -1);
    EXPECT_EQ(keys.size(), std::size(tricky) + 5000);
    EXPECT_EQ(keys.text(5), QStringLiteral("铅笔"));

    // Done: the table that finds a string is given back, the strings kept.
    const std::size_t before = keys.memoryBytes();
    keys.finish();
    std::size_t strings = keys.size() * 4;
    for (std::uint32_t i = 0; i < keys.size(); ++i) strings += keys.bytes(i).size();
    EXPECT_LT(keys.memoryBytes(), before);
    EXPECT_EQ(keys.memoryBytes(), strings);
    EXPECT_EQ(keys.find("A00"), 4);  // still found, the slow way
}

}  // namespace
