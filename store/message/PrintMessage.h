#pragma once
// The message-window service: finds or has created the message window of an
// owner, a name and a kind. It knows no windows itself: the window layer
// registers the factory that finds or builds them.
#include "store/message/IMessage.h"

class CLanguage;
class CWnd;

// Finds or builds the message window for (owner, name, kind); a null owner
// stands for the application's main window. Answers null when no window is
// made for that kind.
using MessageWindowFactory = IMessage* (*)(CWnd* owner, const char* name, int kind);

// Registers the factory (null removes it); answers the one registered before.
MessageWindowFactory RegisterMessageWindowFactory(MessageWindowFactory factory);

class PrintMessage {
public:
    explicit PrintMessage(CLanguage* language);
    virtual ~PrintMessage();
    PrintMessage(const PrintMessage&) = delete;
    PrintMessage& operator=(const PrintMessage&) = delete;

    // The IMessage of the window the factory finds or builds; null when no
    // factory is registered or it builds none.
    IMessage* CreateMessageWindow(CWnd* owner, const char* name, int kind);

    CLanguage* GetLanguage() const { return language_; }

private:
    CLanguage* language_;  // not owned; the windows translate their own texts
};
