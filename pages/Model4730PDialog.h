#pragma once
// The model page of the byte-frame radios: the parameter pages in a tab
// control, and Connect, Read, Write, Import and Export. The page never talks
// to the radio: Read and Write hand command scripts to the controller, and
// the sections and the end of each come back as events. Write first asks
// every parameter page to check and store its values (the collection pass)
// and sends the write only when all of them answered. One radio operation at
// a time: while a read, a write or the power page's calibration runs, Read,
// Write, Import and Export are refused with a status line.
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "pages/ModelPageHost.h"
#include "pages/ParameterPageFactory.h"
#include "pages/RadioOperationGate.h"

class CUI4730PDialog : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 114;
    static constexpr UINT kHtmlResourceId = 116;
    static constexpr COLORREF kBackground = 0xF4E6CF;

    enum ControlId : int {
        kTabControl = 1006,
        kReadButton = 1076,
        kWriteButton = 1077,
        kImportButton = 1078,
        kExportButton = 1079,
        kFocusButton = 1080,
        kConnectButton = 1187,
    };

    // Events the page acts on.
    static constexpr unsigned kLinkResultEvent = 1;
    static constexpr unsigned kLanguageChangedEvent = 3;
    static constexpr unsigned kReadFinishedEvent = 4;
    static constexpr unsigned kWriteFinishedEvent = 9;
    static constexpr unsigned kCollectRequestEvent = 14;
    static constexpr unsigned kMenuCommandEvent = 19;

    explicit CUI4730PDialog(CWnd* parent = nullptr);
    ~CUI4730PDialog() override;

    BOOL OnInitDialog() override;
    void RegisterViewer() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    void OnButtonConnect();
    void OnButtonRead();
    void OnButtonWrite();
    void OnButtonImport();
    void OnButtonExport();

    // The hosted page of a kind (null when this build or this radio has none).
    CUIBaseClassDialog* Page(ParameterPageKind kind) const { return host_.Page(kind); }
    CTabCtrlEx* TabControl() const { return host_.TabControl(); }
    const RadioOperationGate& Operation() const { return host_.Operation(); }

private:
    // One connect attempt when no link is open; false (with the status line)
    // when still not connected.
    bool EnsureConnected();
    void SendWriteScript();
    void OnCollected(int code);
    // A unit of a read or write has gone; the operation it carried ends here
    // when its outcome never came.
    void OnScriptUnitEnded(unsigned ticket);
    // While a read runs: the line that names the pages it did not fill.
    void ShowPagesNotRead();

    ModelPageHost host_;
    int pendingAnswers_ = 0;
};
