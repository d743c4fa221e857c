/*
 * Tests the protocol frame class. LoadData must grow past the initial capacity, append or replace,
 * and ignore null or negative input. Copy construction and assignment must give frames that keep
 * their own bytes and attributes after the source changes. ToString must write a hex dump through
 * an optional masker without passing the buffer size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/serial/Protocol.h"

namespace {

// Copies the frame's current bytes so whole frames can be compared.
std::vector<unsigned char> Bytes(const protocol& p) { return {p.getData(), p.getData() + p.getLength()}; }

TEST(ProtocolFrame, LoadDataGrowsAppendsAndStartsAfresh)
{
    const unsigned char head[] = {0x02, 'R', 0x00, 0x10};
    std::vector<unsigned char> big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i);

    protocol frame(2);  // a small capacity does not bound the frame
    // Offset 1 and count 3 take bytes 1 to 3 of head; false replaces whatever the frame held.
    frame.LoadData(head, 1, 3, false);
    EXPECT_EQ(Bytes(frame), (std::vector<unsigned char>{'R', 0x00, 0x10}));
    // true appends: 3 existing bytes plus 5000 give 5003, and the last byte sits at index 3 +
    // 4999.
    frame.LoadData(big.data(), 0, 5000, true);
    ASSERT_EQ(frame.getLength(), 5003);
    EXPECT_EQ(frame.getData()[3 + 4999], big[4999]);
    frame.LoadData(head, 0, 1, false);
    EXPECT_EQ(Bytes(frame), (std::vector<unsigned char>{0x02}));
    frame.LoadData(nullptr, 0, 10, true);  // nothing to load: unchanged
    // A negative count is ignored too, so the single byte from the last replacing load remains.
    frame.LoadData(head, 0, -1, true);
    EXPECT_EQ(frame.getLength(), 1);
    frame.PurgeData();
    EXPECT_EQ(frame.getLength(), 0);
}

TEST(ProtocolFrame, CopiesAreIndependent)
{
    _serialagreementcluster attributes;
    attributes.SetHead("\x02" "A", 2);
    attributes.timeoutMs = 3000;
    const unsigned char data[] = {0x02, 'A', 0x01, 0x03};
    protocol original(data, 0, 4, &attributes);
    original.setFrameState(protocol::kComplete);
    original.SetSignalCode(0x10000);

    protocol copy(original);
    protocol assigned(1);
    assigned = original;
    // Both the original's bytes and its attributes change after the copies are made; the copies
    // must keep the old values.
    original.LoadData(data, 0, 1, false);
    original.GetAttribute()->timeoutMs = 1;
    for (const protocol* p : {&copy, &assigned}) {
        EXPECT_EQ(Bytes(*p), std::vector<unsigned char>(data, data + 4));
        EXPECT_EQ(p->GetAttribute()->timeoutMs, 3000u);
        EXPECT_EQ(p->GetAttribute()->headLength, 2);
        EXPECT_EQ(p->getFrameState(), protocol::kComplete);
        EXPECT_EQ(p->GetSignalCode(), 0x10000u);
    }
}

TEST(ProtocolFrame, ToStringIsHexWithSecretsMaskedAndFitsTheBuffer)
{
    const unsigned char data[] = {0x02, 'P', 0x31, 0x32, 0x03};
    protocol frame(data, 0, 5, nullptr);
    // The masker replaces every byte from index 2 up to, but not including, the last, so 31 32
    // print as 2A 2A.
    protocol::SetLogMasker([](std::vector<unsigned char>& bytes) {
        for (std::size_t i = 2; i + 1 < bytes.size(); ++i) bytes[i] = '*';
    });
    char text[1024];
    int n = frame.ToString(text, sizeof text);
    protocol::SetLogMasker(nullptr);
    EXPECT_EQ(std::string(text), "frame[5]: 02 50 2A 2A 03");
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    EXPECT_EQ(Bytes(frame)[2], 0x31);  // the frame itself is not masked

    char small[12];
    n = frame.ToString(small, sizeof small);
    EXPECT_LT(n, static_cast<int>(sizeof small));
    // "frame[5]:" is 9 characters; adding " 02" would need 12 plus the zero, more than the 12
    // bytes, so the byte is left out whole.
    EXPECT_EQ(std::string(small), "frame[5]:");  // whole bytes only
    EXPECT_EQ(frame.ToString(nullptr, 10), 0);
}

} // namespace
