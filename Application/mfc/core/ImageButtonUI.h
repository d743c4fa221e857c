#pragma once
// A push button painted as a rounded on/off switch.
#include "Application/mfc/core/stand-in/Window.h"

class CImageButtonUI : public CWnd {
public:
    static constexpr COLORREF kOutline = 0xE9C9C9;
    static constexpr COLORREF kTrackOff = 0xE2E2E2;
    static constexpr COLORREF kTrackOn = 0xFF7D00;
    static constexpr COLORREF kKnob = 0xFFFFFF;

    explicit CImageButtonUI(int shape);
    ~CImageButtonUI() override;

    void SetActive(int active);
    int IsActive() const { return active_; }
    int Shape() const { return shape_; }

    // The knob's bounding box in a button rectangle: on the right when active,
    // on the left otherwise.
    static RECT KnobRect(const RECT& r, bool active);

    void PreSubclassWindow() override;
    bool OnPaint(QPainter& painter) override;

private:
    int shape_;
    int active_ = 0;
};
