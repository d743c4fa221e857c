#pragma once
// The status lamp of the message window: numbered picture frames cycled every
// 200 ms while work is in progress, stopped on a chosen frame.
#include "Application/mfc/core/Graph.h"
#include "Application/mfc/core/stand-in/Window.h"

class CBreathingLampControlUI : public CWnd {
public:
    static constexpr UINT kTimerId = 1;
    static constexpr UINT kPeriodMs = 200;

    CBreathingLampControlUI();
    ~CBreathingLampControlUI() override;

    // Frame 0 into the head node; false (no frame number used) on failure.
    bool LoadFirstFrame(const QString& path);
    // The next frame; its number is used up even when loading fails.
    bool AddFrame(const QString& path);
    bool IsAnimating() const { return animating_; }
    bool IsShowingFrame(unsigned char frame) const { return current_ == frame; }
    void Start();
    // -1 stops where the lamp stands; any other value shows that frame.
    void Stop(int frame);
    void SetBackgroundColour(COLORREF colour) { background_ = colour; }
    COLORREF BackgroundColour() const { return background_; }
    void ShowNextFrame();

    // The name of the frame the lamp shows (null before any).
    const char* ShownFrameName() const;
    unsigned FrameCount() const { return frameCount_; }

    void OnTimer(UINT id) override;
    bool OnPaint(QPainter& painter) override;

private:
    Graph graph_;
    unsigned frameCount_ = 0;
    unsigned char current_ = 0;
    bool animating_ = false;
    COLORREF background_ = 0;
};
