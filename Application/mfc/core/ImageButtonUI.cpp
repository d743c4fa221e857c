/*
 * Paints a button as a rounded switch. PreSubclassWindow clips the widget to the track's shape.
 * OnPaint draws the track in the on or off colour, the knob from KnobRect and the window text
 * centred over both. SetActive stores the state and asks for a repaint.
 */
#include "Application/mfc/core/ImageButtonUI.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

CImageButtonUI::CImageButtonUI(int shape) : shape_(shape) {}

CImageButtonUI::~CImageButtonUI() = default;

void CImageButtonUI::SetActive(int active)
{
    active_ = active;
    // A repaint is requested so the knob moves to its new side.
    Invalidate(FALSE);
}

RECT CImageButtonUI::KnobRect(const RECT& r, bool active)
{
    const int h = r.Height();
    // The knob is a square inset by 4 on each side. For r = {0,0,80,30} and h = 30, active gives
    // {54,4,76,26} and inactive gives {4,4,26,26}, both 22 by 22.
    if (active) return {r.right - 4 - (h - 8), r.top + 4, r.right - 4, r.bottom - 4};
    return {r.left + 4, r.top + 4, r.left + h - 4, r.bottom - 4};
}

void CImageButtonUI::PreSubclassWindow()
{
    QWidget* w = GetWidget();
    if (!w) return;
    // Clip the button to the rounded track (corner ellipse width / 3 by the
    // full height).
    QPainterPath path;
    // The mask follows the widget's size at this call.
    path.addRoundedRect(QRectF(w->rect()), w->width() / 6.0, w->height() / 2.0);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool CImageButtonUI::OnPaint(QPainter& painter)
{
    QWidget* w = GetWidget();
    if (!w) return false;
    const RECT r{0, 0, w->width(), w->height()};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(ColorFromRef(kOutline), 1));
    painter.setBrush(ColorFromRef(active_ ? kTrackOn : kTrackOff));
    // The width and height are reduced by 1 so the 1-pixel outline stays inside the widget.
    painter.drawRoundedRect(QRectF(r.left, r.top, r.Width() - 1, r.Height() - 1), r.Width() / 6.0, r.Height() / 2.0);
    const RECT k = KnobRect(r, active_ != 0);
    painter.setBrush(ColorFromRef(kKnob));
    painter.drawEllipse(QRect(k.left, k.top, k.Width(), k.Height()));
    const QString text = GetWindowText();
    // The caption is centred over the whole switch, knob included.
    if (!text.isEmpty()) painter.drawText(QRect(r.left, r.top, r.Width(), r.Height()), Qt::AlignCenter, text);
    painter.restore();
    return true;
}
