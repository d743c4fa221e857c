/*
 * Keeps the one message-window factory in an atomic slot. Registration swaps it, and
 * CreateMessageWindow reads it; without a factory or a name, creation answers null and calls
 * nothing.
 */
#include "store/message/PrintMessage.h"

#include <atomic>

namespace {

std::atomic<MessageWindowFactory>& Factory()
{
    // Function-local, so a registration made before main finds it.
    static std::atomic<MessageWindowFactory> factory{nullptr};
    return factory;
}

}  // namespace

MessageWindowFactory RegisterMessageWindowFactory(MessageWindowFactory factory)
{
    // exchange hands back the previous factory, so a caller can put it back later.
    return Factory().exchange(factory);
}

PrintMessage::PrintMessage(CLanguage* language) : language_(language) {}

PrintMessage::~PrintMessage() = default;

IMessage* PrintMessage::CreateMessageWindow(CWnd* owner, const char* name, int kind)
{
    MessageWindowFactory factory = Factory().load();
    if (!factory || !name) return nullptr;
    return factory(owner, name, kind);
}
