/*
 * Builds the About dialog and the program icon. The icon is drawn in code at several sizes and
 * cached the first time it is asked for. OnInitDialog fills the title, the OK caption, the version
 * line, the icon label and the link from the language service and the version text. A click on the
 * link goes through OnClickLink to the desktop's URL handler.
 */
#include "Application/mfc/core/AboutDlg.h"

#include <string>

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>

#include "Application/mfc/core/WindowServices.h"
#include "core/app/AppUtilities.h"

namespace {

QPixmap DrawProgramIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0x6D, 0xB5));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QPen white(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    // The mast and its feet.
    p.drawLine(QPointF(32, 26), QPointF(32, 52));
    p.drawLine(QPointF(32, 40), QPointF(24, 52));
    p.drawLine(QPointF(32, 40), QPointF(40, 52));
    // Waves on both sides of the tip.
    for (int r : {8, 15}) {
        const QRectF arc(32 - r, 22 - r, 2 * r, 2 * r);
        // Angles are in sixteenths of a degree. The first arc runs from -40° to 40°, right of the
        // tip, and the second from 140° to 220°, left of it. Both are drawn at radius 8 and then
        // at radius 15 around the tip at (32, 22).
        p.drawArc(arc, -40 * 16, 80 * 16);
        p.drawArc(arc, 140 * 16, 80 * 16);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 22), 3, 3);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon()
{
    // The lambda runs once, on the first call. Every later call returns the same five-pixmap icon.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64}) i.addPixmap(DrawProgramIcon(size));
        return i;
    }();
    return icon;
}

QString MakerWebPage() { return QStringLiteral("https://www.pelorn.example/"); }

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(kTemplateId, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    IWindowLanguage* language = GetWindowServices().language;
    SetWindowText(TranslateKey(language, "00000005.0002.0003"));
    // The same OK as the status window's; the template's text where the
    // language file has none.
    bool translated = false;
    const QString ok = TranslateKey(language, "00000012.0003", &translated);
    // An untranslated key leaves the template's OK caption in place instead of blanking it.
    if (translated) SetDlgItemText(IDOK, ok);
    std::u16string version;
    // The version line is written only when GetVersionText succeeds (128 units at most); otherwise
    // the template's text stays.
    if (GetVersionText(version, 128)) SetDlgItemText(kVersionId, QString::fromStdU16String(version));
    // The pixmap is requested at the label's size at this moment, so a label resized later keeps
    // this pixmap.
    if (auto* icon = DlgItem<QLabel>(kIconId)) icon->setPixmap(ProgramIcon().pixmap(icon->size()));
    if (auto* link = DlgItem<QLabel>(kLinkId)) {
        // With the label's own link opening turned off, every activation goes to OnClickLink,
        // which opens MakerWebPage whatever address the label's text holds.
        link->setOpenExternalLinks(false);
        QObject::connect(link, &QLabel::linkActivated, link, [this] { OnClickLink(); });
    }
    return TRUE;
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only a click on OK closes the dialog through OnOK; every other command goes to the base
    // dialog's handling.
    if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CAboutDlg::OnClickLink()
{
    QDesktopServices::openUrl(QUrl(MakerWebPage()));
    return 0;
}
