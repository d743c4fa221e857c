#include "Application/MainWindowHost.h"

#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

// Ends a modal run when its window has accepted a close.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) { window_->installEventFilter(this); }
    ~CloseWatcher() override
    {
        if (window_) window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window handles its close as usual; once that is done, a window
        // that is no longer visible has accepted it.
        if (watched == window_ && event->type() == QEvent::Close) {
            QMetaObject::invokeMethod(
                this, [this] {
                    if (!window_ || !window_->isVisible()) loop_->quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QEventLoop* loop_;
};

} // namespace

WidgetMainWindowHost::WidgetMainWindowHost(std::unique_ptr<QWidget> window) : window_(std::move(window)) {}

WidgetMainWindowHost::~WidgetMainWindowHost() = default;

bool WidgetMainWindowHost::HasWindow() { return window_ != nullptr; }

void WidgetMainWindowHost::PostClose()
{
    if (window_) QMetaObject::invokeMethod(window_.get(), &QWidget::close, Qt::QueuedConnection);
}

int WidgetMainWindowHost::RunModal()
{
    if (!window_) return 0;
    QEventLoop loop;
    CloseWatcher watcher(window_.get(), &loop);
    window_->show();
    loop.exec();
    return 1;
}

PlainMainWindowHost::PlainMainWindowHost() : WidgetMainWindowHost(std::make_unique<QMainWindow>())
{
    Window()->setWindowTitle(QStringLiteral("Pelorn"));
    Window()->resize(800, 600);
}
