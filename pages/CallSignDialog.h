#pragma once
// The call-sign page: the call-sign text and the interval, in minutes, at
// which the radio sends it. Both are checked keystroke by keystroke with the
// network page's validating exchanges; the interval takes 1 to 30.
#include <QString>

#include "device/record/DeviceData.h"
#include "pages/ParameterPage.h"

class CUICallSign : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 138;
    static constexpr UINT kHtmlId = 141;
    static constexpr COLORREF kBackground = 0xF4E6CF;

    static constexpr int kGroupId = 1050;
    static constexpr int kCallSignCaptionId = 1167;
    static constexpr int kCallSignId = 1074;
    static constexpr int kIntervalCaptionId = 1168;
    static constexpr int kIntervalId = 1073;
    static constexpr int kUnitCaptionId = 1169;

    static constexpr BroadcastType kLanguageChanged = kApplyLanguage;
    static constexpr BroadcastType kCollectRequest = kCollectRequestEvent;
    static constexpr BroadcastType kReloadPages = kReloadPagesEvent;
    static constexpr BroadcastType kCallSignRead = 32;
    static constexpr BroadcastType kCallSignWritten = 33;
    static constexpr BroadcastType kCallSignCollected = 34;

    explicit CUICallSign(CWnd* parent = nullptr);
    ~CUICallSign() override;

    BOOL OnInitDialog() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void FillFromRecord(DeviceData& data);
    void StoreToRecord(DeviceData& data);
    // Stores the page and answers the collection pass (always).
    void OnCollectRequest() override;
    // Both validating exchanges; answers whether both passed.
    bool UpdateData(bool saving = true);

private:
    void ReloadPage(bool toRecord) override;
    void OnEditChange();
    void OnKillFocusInterval();

    QString callSign_;  // last accepted texts
    QString interval_;
};
