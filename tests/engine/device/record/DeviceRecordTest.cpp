#include <gtest/gtest.h>

#include "core/app/AppUtilities.h"
#include "core/app/EditionAccess.h"
#include "device/record/DeviceData.h"

namespace {

// The values a record holds before any reply or package: the pages and the
// frame builders take "unset" from them.
TEST(DeviceRecordTest, StartsWithTheDocumentedDefaults)
{
    DeviceData d;
    EXPECT_TRUE(d.Language.empty());
    EXPECT_EQ(d.Parameters.TxPowerLevel, 255);
    EXPECT_EQ(d.Parameters.LinkRate, 255);
    EXPECT_EQ(d.Parameters.UartRate, 255);
    EXPECT_EQ(d.Parameters.ProtocolType, 12);
    EXPECT_EQ(d.Parameters.TransceiverMode, 255);
    EXPECT_EQ(d.Parameters.PEC, 0);
    EXPECT_EQ(d.Parameters.ProtocolMask, 0);
    EXPECT_EQ(d.Parameters.CurrentChannel, 0);
    EXPECT_EQ(d.Capabilities.EditionCode, -1);
    for (unsigned char f : d.Capabilities.EditableFlags) EXPECT_EQ(f, 0);
    for (unsigned char f : d.Capabilities.NetworkFieldFlags) EXPECT_EQ(f, 0);
    EXPECT_TRUE(d.Manifest.ModelDisplayName.empty());
}

TEST(DeviceRecordTest, EditionNamesTheModel)
{
    EXPECT_EQ(ModelDisplayNameForEdition(5), u"VX3");
    EXPECT_EQ(ModelDisplayNameForEdition(10), u"ZAL K7P");
    for (int edition : {-1, 0, 1, 9}) EXPECT_EQ(ModelDisplayNameForEdition(edition), u"KT_4730P");
}

// Code below the device layer sees the global record's edition.
TEST(DeviceRecordTest, EditionAccessorReadsTheGlobalRecord)
{
    const int saved = g_DeviceData.Capabilities.EditionCode;
    g_DeviceData.Capabilities.EditionCode = 10;
    EXPECT_EQ(CurrentEditionCode(), 10);
    g_DeviceData.Capabilities.EditionCode = 9;
    EXPECT_EQ(CurrentEditionCode(), 9);
    g_DeviceData.Capabilities.EditionCode = saved;
}

}  // namespace
