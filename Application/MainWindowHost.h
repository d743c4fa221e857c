#pragma once
// How the service manager reaches the program's main window: the window is
// built by a factory the program chooses, run modally until it closes, and
// closed through a posted close (a restart asks for one from any window).
//
// Until the program's own main window exists, the main window is a plain
// QMainWindow titled "Pelorn" (PlainMainWindowHost).
#include <functional>
#include <memory>

#include <QPointer>

#include "core/app/ServiceManager.h"

class QWidget;

// Runs a top-level widget as the main window: RunModal shows it and returns
// once it has closed (other top-level windows, such as message windows, stay
// usable meanwhile).
class WidgetMainWindowHost : public IMainWindowHost {
public:
    explicit WidgetMainWindowHost(std::unique_ptr<QWidget> window);
    ~WidgetMainWindowHost() override;

    bool HasWindow() override;
    void PostClose() override;
    int RunModal() override;

    QWidget* Window() const { return window_.get(); }

private:
    std::unique_ptr<QWidget> window_;
};

// The plain main window.
class PlainMainWindowHost : public WidgetMainWindowHost {
public:
    PlainMainWindowHost();
};

// Builds the host of the main window the program runs.
using MainWindowFactory = std::function<std::unique_ptr<IMainWindowHost>()>;
