/*
 * Tests DataModel's command table and its dispatch by command name. The fixture empties the global
 * language in SetUp and restores it in TearDown, so built package names have no language part. A
 * command that answers a name returns a heap std::string pointer cast to an integer, which the
 * test takes ownership of; 0 means no name, and -1 means the name matched no command.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"

namespace {

class ExecuteCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = g_DeviceData.Language;
        g_DeviceData.Language = "";
    }
    void TearDown() override { g_DeviceData.Language = saved_; }
    std::string saved_;
    DataModel model_{nullptr};
};

TEST_F(ExecuteCommandTest, TableHoldsTheTenCommandsInOrder)
{
    const char* names[] = {"OnDeviceConnected",  "OnReadAll",
                           "OnWriteAll",         "CheckEsdbFile",
                           "OnKT4730PEncryptedFileName", "OnWriteInputVoltageCal",
                           "OnEnterConfigMode_QV_KT4720K", "OnQuitConfigMode_QV_KT4720K",
                           "OnReadAll_QV_KT4720K", "OnWriteAll_QV_KT4720K"};
    ASSERT_EQ(DataModel::kCommandCount, 10);
    // The table order is checked index by index against the list above.
    for (int i = 0; i < DataModel::kCommandCount; ++i) EXPECT_STREQ(DataModel::CommandTable()[i].name, names[i]);
}

TEST_F(ExecuteCommandTest, UnknownNamesAnswerMinusOne)
{
    const char text[] = "1.0";
    // Matching is exact and case-sensitive, so a trailing blank, an empty name and a null name all
    // answer -1.
    for (const char* name : {"onkt4730pencryptedfilename", "ONKT4730PENCRYPTEDFILENAME", "OnKT4730PEncryptedFileName ",
                             "", "Nothing"})
        EXPECT_EQ(model_.ExecuteCommand(nullptr, text, sizeof(text), name), -1) << name;
    EXPECT_EQ(model_.ExecuteCommand(nullptr, text, sizeof(text), nullptr), -1);
}

// A script (length 0) is cut at 0x04 0x04; a text given with its length is
// one item, whatever it holds.
TEST_F(ExecuteCommandTest, LengthDecidesHowTheTextIsSplit)
{
    const char text[] = "2.0\x04\x04" "9.9";
    // Length 0 takes the text as a script and splits it at the double 0x04; the first item, 2.0,
    // is the version.
    std::intptr_t r = model_.ExecuteCommand(nullptr, text, 0, "OnKT4730PEncryptedFileName");
    ASSERT_NE(r, 0);
    std::unique_ptr<std::string> first(reinterpret_cast<std::string*>(r));
    // With the language empty, the name has no language part.
    EXPECT_EQ(*first, "Wendax-PermissionsData-Secret_2.0.sdb.esdb");

    // As one item the separator is part of the version, which no file name may hold.
    EXPECT_EQ(model_.ExecuteCommand(nullptr, text, sizeof(text), "OnKT4730PEncryptedFileName"), 0);

    // A single 0x04 does not split.
    const char single[] = "2.0\x04" "1";
    EXPECT_EQ(model_.ExecuteCommand(nullptr, single, 0, "OnKT4730PEncryptedFileName"), 0);
}

TEST_F(ExecuteCommandTest, CheckEsdbFileWithEmptyTextAnswersZero)
{
    // CheckEsdbFile given only the terminating byte answers 0.
    EXPECT_EQ(model_.ExecuteCommand(nullptr, "", 1, "CheckEsdbFile"), 0);
}

TEST_F(ExecuteCommandTest, ParseReplyIgnoresOtherKinds)
{
    // Kinds 1 and 3 are left unparsed, and ParseReply answers 0 for both.
    EXPECT_EQ(model_.ParseReply(nullptr, &g_DeviceData, 1), 0);
    EXPECT_EQ(model_.ParseReply(nullptr, &g_DeviceData, 3), 0);
}

}  // namespace
