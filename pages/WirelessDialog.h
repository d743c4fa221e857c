#pragma once
// The Bluetooth page: a device name and a password on a child page. No model
// page shows it and nothing reads or writes its fields; it receives no events.
#include "Application/mfc/core/UIBaseClassDialog.h"

class CUIWirelessDialog : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 112;
    static constexpr UINT kHtmlId = 113;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    static constexpr int kGroupId = 1011;
    static constexpr int kNameEditId = 1012;
    static constexpr int kPasswordEditId = 1013;
    static constexpr int kNameLabelId = 1014;
    static constexpr int kPasswordLabelId = 1015;

    explicit CUIWirelessDialog(CWnd* parent = nullptr);

    // Builds the page and names its window; it registers for no events.
    BOOL OnInitDialog() override;
    // The page acts on no message.
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
};
