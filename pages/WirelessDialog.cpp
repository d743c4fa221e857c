/*
 * Builds the page with its template and background and sets a fixed title that does not come from
 * the translation table; it answers 0 to every user message.
 */
#include "pages/WirelessDialog.h"

#include <QString>
#include <QWidget>

CUIWirelessDialog::CUIWirelessDialog(CWnd* parent) : CUIBaseClassDialog(kTemplateId, kHtmlId, parent)
{
    SetBackgroundColor(kBackground);
}

BOOL CUIWirelessDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    SetWindowText(QString::fromUtf16(u"无线设置"));
    return TRUE;
}

LRESULT CUIWirelessDialog::OnUserMessage(WPARAM, LPARAM) { return 0; }
