#pragma once
// The message window: a small captionless modeless window that collects
// status lines, animates a lamp while work is pending, stops it on a failure
// or success frame and sums up how many lines succeeded and failed; its OK
// button, or the window manager's close, closes it once no line is in
// progress any more. Windows are found again by owner, name and kind, so one
// activity's lines land in one window. It is a top-level window without a Qt
// parent, so it stays usable while a dialog runs window-modal over its owner;
// its owner is disabled while it exists.
#include <string>
#include <vector>

#include "Application/mfc/core/BreathingLampControlUI.h"
#include "Application/mfc/core/UI01Edit.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/sync/SyncList.h"
#include "store/message/IMessage.h"

// Puts two counts into a summary text from a language file: the first two
// integer fields (%d, %i or %u, with optional flags and width) receive first
// and second, "%%" gives "%", and anything else stays as it is. The text is
// never used as a format, so a stray field cannot read what is not there.
QString FormatTwoCounts(const QString& format, int first, int second);

// Registers the factory through which the message-window service reaches
// these windows (done when the program starts; calling it again is harmless).
void InstallMessageWindowFactory();

class CUIMessage : public CUIBaseClassDialog, public IMessage {
public:
    static constexpr UINT kTemplateId = 134;
    static constexpr UINT kHtmlId = 136;
    static constexpr int kLampId = 1181;
    static constexpr int kTextId = 1182;
    static constexpr int kSummaryId = 1186;
    static constexpr int kOkId = 1176;
    static constexpr COLORREF kBackground = 0x302D2D;
    static constexpr COLORREF kSummaryText = 0xC563BD;
    static constexpr COLORREF kText = 0x4AA657;
    static constexpr COLORREF kDisabledText = 0x707070;
    static constexpr unsigned char kFailedFrame = 23;
    static constexpr unsigned char kDoneFrame = 24;

    CUIMessage(int kind, const char* name, UINT templateId, UINT htmlId, CWnd* owner);
    ~CUIMessage() override;

    // The registered window with this owner, name and kind, or a new object
    // (registered, still without a window). Null for a kind without a layout.
    static CUIMessage* FindOrCreate(CWnd* owner, const char* name, int kind);
    // Closes (WM_CLOSE, synchronously) every registered window of owner (of
    // any owner when null); they leave the registry, the others stay in order.
    static void CloseOwnerWindows(CWnd* owner);
    static int ShowOwnerWindows(CWnd* owner, int flags);
    static std::vector<CUIMessage*> RegisteredWindows();

    int Show(const char* key, int lineNumber, int state) override;
    virtual BOOL CreateWithOwner(CWnd* owner, UINT templateId);

    void RegisterViewer() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCloseRequest() override;
    BOOL DestroyWindow() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    const char* GetName() const { return name_; }
    int GetKind() const { return kind_; }
    CBreathingLampControlUI& Lamp() { return lamp_; }
    CUI01Edit& Text() { return text_; }
    QString SummaryText() const { return summary_.GetWindowText(); }
    std::vector<unsigned> LineStates() { auto s = lineStates_.snapshot(); return {s.begin(), s.end()}; }
    // A line still in progress: the OK button is disabled and does nothing,
    // and the window manager's close is refused.
    bool HasLineInProgress();

protected:
    void CtlColor(QWidget* control, QPalette& palette) override;

private:
    void AddLine(const char* key, int lineNumber, const char* name, int kind, int state);
    int UpdateLineCounts(int state, int lineNumber);
    void AppendLineText(const std::string& key);
    void ApplyOkCaption();
    void Unlist();

    SyncList<CUIMessage*> handOff_;
    SyncList<std::string> lineKeys_;
    SyncList<unsigned> lineStates_;
    char name_[100] = {};
    char lastKey_[100] = {};
    int kind_ = 0;
    int lastState_ = 0;
    int lastLine_ = 0;
    CWnd summary_;
    CBreathingLampControlUI lamp_;
    CUI01Edit text_;
};
