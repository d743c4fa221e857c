#pragma once
// The model page of the 4720K terminal: three parameter pages in a tab
// control, its own port and baud boxes, and Connect, Disconnect, Read, Write,
// Import and Export. Each action first asks for the link to be opened with
// the boxes' port and baud rate and sends its script only when the link
// event says the link is open; every terminal command closes the link again
// when it ends. Connect and Disconnect enter and leave the terminal's
// configuration mode. One action at a time: from its link request to its
// outcome, every other action, import and export is refused with a status
// line.
#include <cstdint>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "device/record/DeviceData.h"
#include "pages/ModelPageHost.h"
#include "pages/ParameterPageFactory.h"
#include "pages/RadioOperationGate.h"

class QComboBox;

class CUI4720KDialog : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 137;
    static constexpr UINT kHtmlResourceId = 116;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    static constexpr int kEdition = kEditionTextTerminal;

    enum ControlId : int {
        kTabControl = 1006,
        kPortCombo = 1048,
        kBaudCombo = 1049,
        kReadButton = 1076,
        kWriteButton = 1077,
        kImportButton = 1078,
        kExportButton = 1079,
        kConnectButton = 1187,
        kDisconnectButton = 1188,
    };

    // What the next open link is for.
    enum PendingAction : int { kNone = 0, kConnect = 1, kDisconnect = 2, kRead = 3, kWrite = 4 };

    static constexpr unsigned kLinkResultEvent = 1;
    static constexpr unsigned kLanguageChangedEvent = 3;
    static constexpr unsigned kReadFinishedEvent = 4;
    static constexpr unsigned kWriteFinishedEvent = 9;
    static constexpr unsigned kCollectRequestEvent = 14;
    static constexpr unsigned kMenuCommandEvent = 19;
    static constexpr unsigned kEnterConfigEvent = 30;
    static constexpr unsigned kQuitConfigEvent = 31;

    explicit CUI4720KDialog(CWnd* parent = nullptr);
    ~CUI4720KDialog() override;

    BOOL OnInitDialog() override;
    void RegisterViewer() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    void OnButtonConnect();
    void OnButtonDisconnect();
    void OnButtonRead();
    void OnButtonWrite();
    void OnButtonImport();
    void OnButtonExport();

    // Asks for the link to be opened (or closed, when one is open) with the
    // boxes' port and baud rate: 1 when the request was taken, else 0. The
    // outcome arrives as the link event; the running action's link request
    // also reports when its unit of work has gone.
    int OpenLink();

    CUIBaseClassDialog* Page(ParameterPageKind kind) const { return host_.Page(kind); }
    CTabCtrlEx* TabControl() const { return host_.TabControl(); }
    QComboBox* PortCombo() const;
    QComboBox* BaudCombo() const;
    const RadioOperationGate& Operation() const { return host_.Operation(); }

private:
    // Starts the action as the page's operation (its in-progress line is
    // already shown) and asks for the link.
    void BeginLinkedAction(PendingAction action, RadioOperationGate::Kind kind);
    // The running action failed (its link did not open, its script was
    // refused, or its command ended without an outcome): its failure line,
    // and the operation ends.
    void FailRunningAction();
    void OnUnitEnded(WPARAM which, unsigned ticket);
    void OnLinkResult(std::intptr_t value);
    // While a read runs: the line that names the pages it did not fill.
    void ShowPagesNotRead();
    void OnCollected(int code);
    void EnterConfigMode();
    void QuitConfigMode();
    void SendReadScript();
    void SendWriteScript();

    ModelPageHost host_;
    int pendingAction_ = kNone;
    int pendingAnswers_ = 0;
    // The running action waits for its link to open (its script is not sent
    // yet).
    bool awaitingLink_ = false;
    // Its link request found a link open and is closing it instead (2 came):
    // the 0 that follows answers that request. A 0 without it is the word of
    // a link lost earlier, which may come late and answers no request.
    bool requestClosesLink_ = false;
};
