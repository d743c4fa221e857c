// The message-window service hands requests to the registered window factory.
#include <gtest/gtest.h>

#include <string>

#include "store/message/PrintMessage.h"

namespace {

// Holds what the factory last received and how often it was called; it is global because the
// factory is a plain function with no room for context.
struct Request {
    CWnd* owner = nullptr;
    std::string name;
    int kind = 0;
    int calls = 0;
};
Request g_request;

class LineSink : public IMessage {
public:
    int Show(const char*, int, int) override { return 0; }
};
LineSink g_sink;

IMessage* RecordingFactory(CWnd* owner, const char* name, int kind)
{
    ++g_request.calls;
    g_request.owner = owner;
    g_request.name = name;
    g_request.kind = kind;
    // Only kinds whose low four bits are 1 give a window: 0x11 gives the sink, 0x12 gives null.
    return (kind & 0xF) == 1 ? &g_sink : nullptr;
}

class MessageWindowService : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_request = Request();
        // The previous factory is kept and put back in TearDown, so no test leaves its own factory
        // registered.
        previous_ = RegisterMessageWindowFactory(&RecordingFactory);
    }
    void TearDown() override { RegisterMessageWindowFactory(previous_); }

private:
    MessageWindowFactory previous_ = nullptr;
};

TEST_F(MessageWindowService, PassesOwnerNameAndKindToTheFactory)
{
    PrintMessage service(nullptr);
    // A made-up address that the factory only stores and the test only compares.
    auto* owner = reinterpret_cast<CWnd*>(0x1000);
    EXPECT_EQ(service.CreateMessageWindow(owner, "CUIBaseClassDialog", 0x11), &g_sink);
    EXPECT_EQ(g_request.owner, owner);
    EXPECT_EQ(g_request.name, "CUIBaseClassDialog");
    EXPECT_EQ(g_request.kind, 0x11);
    // A kind without a window gives none.
    EXPECT_EQ(service.CreateMessageWindow(nullptr, "x", 0x12), nullptr);
    EXPECT_EQ(g_request.owner, nullptr);
}

TEST_F(MessageWindowService, WithoutAFactoryOrANameThereIsNoWindow)
{
    PrintMessage service(nullptr);
    // A null name gives no window, and the factory is never called.
    EXPECT_EQ(service.CreateMessageWindow(nullptr, nullptr, 0x11), nullptr);
    EXPECT_EQ(g_request.calls, 0);
    // Once the factory is cleared, a named request gives no window either.
    RegisterMessageWindowFactory(nullptr);
    EXPECT_EQ(service.CreateMessageWindow(nullptr, "x", 0x11), nullptr);
    EXPECT_EQ(g_request.calls, 0);
}

}  // namespace
