#pragma once
// The About box: the program icon, the version text and a link to the
// maker's web page.
#include <QIcon>
#include <QString>

#include "Application/mfc/core/stand-in/Window.h"

// The program's icon (a radio mast sending), drawn at the common icon sizes.
QIcon ProgramIcon();
// The address the About box's link opens.
QString MakerWebPage();

class CAboutDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 100;
    static constexpr int kIconId = -1;
    static constexpr int kVersionId = 1030;
    static constexpr int kLinkId = 1056;

    explicit CAboutDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // NM_CLICK of the link: opens the web page; 0.
    LRESULT OnClickLink();
};
