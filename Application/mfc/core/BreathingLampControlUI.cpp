/*
 * Drives the lamp's frame cycle. The first frame is loaded into the head of a Graph chain and
 * later frames are appended, each named by its decimal number. A timer advances an index that
 * ShowNextFrame turns into a frame name, and OnPaint clears the background and paints the node
 * shown last.
 */
#include "Application/mfc/core/BreathingLampControlUI.h"

#include <string>

#include <QPainter>
#include <QWidget>

CBreathingLampControlUI::CBreathingLampControlUI() = default;

CBreathingLampControlUI::~CBreathingLampControlUI()
{
    // The timer is only killed while a window exists, since it belongs to that window.
    if (HasWindow()) KillTimer(kTimerId);
}

bool CBreathingLampControlUI::LoadFirstFrame(const QString& path)
{
    if (!graph_.Load(path)) return false;
    const std::string name = std::to_string(frameCount_++);
    Graph::SetPlacement(&graph_, name.c_str(), GetWidget(), 0, 0, 0, 0, 3);
    // The first frame brings its own background colour, replacing whatever was set before.
    background_ = 0x302D2D;
    return true;
}

bool CBreathingLampControlUI::AddFrame(const QString& path)
{
    const std::string name = std::to_string(frameCount_++);
    Graph* node = graph_.AddImage(path);
    if (!node) return false;
    Graph::SetPlacement(node, name.c_str(), GetWidget(), 0, 0, 0, 0, 3);
    return true;
}

void CBreathingLampControlUI::Start()
{
    // A second Start while running is ignored, so the cycle does not jump back to frame 0.
    if (animating_) return;
    current_ = 0;
    animating_ = true;
    SetTimer(kTimerId, kPeriodMs);
}

void CBreathingLampControlUI::Stop(int frame)
{
    animating_ = false;
    if (frame != -1) {
        // For example, Stop(2) sets the index to 2. Since animating_ is already false,
        // ShowNextFrame shows frame "2" without advancing past it.
        current_ = static_cast<unsigned char>(frame & 0xFF);
        ShowNextFrame();
    }
    KillTimer(kTimerId);
}

void CBreathingLampControlUI::ShowNextFrame()
{
    if (frameCount_ == 0) return;
    // With 3 frames, successive ticks see current_ 0, 1, 2, 3, 4 and show frames 0, 1, 2, 0, 1.
    const unsigned index = current_ % frameCount_;
    if (animating_) ++current_;
    graph_.Show(std::to_string(index).c_str(), 1);
}

const char* CBreathingLampControlUI::ShownFrameName() const
{
    return graph_.Current() ? graph_.Current()->Name() : nullptr;
}

void CBreathingLampControlUI::OnTimer(UINT id)
{
    if (id != kTimerId) return;
    // The invalidation is queued before the frame changes; Show then repaints the target at once.
    Invalidate(TRUE);
    ShowNextFrame();
}

bool CBreathingLampControlUI::OnPaint(QPainter& painter)
{
    if (QWidget* w = GetWidget()) painter.fillRect(w->rect(), ColorFromRef(background_));
    // Without a name, Show paints the node chosen last by ShowNextFrame.
    graph_.Show(nullptr, 0, &painter);
    return true;
}
