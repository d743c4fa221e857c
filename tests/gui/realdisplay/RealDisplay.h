#pragma once
// What a window manager on a real X display does with the program's windows:
// the stacking order and the active window as the window manager keeps them
// (its root-window properties), and clicks that go through the X server as an
// operator's would (xdotool), so that the window manager sees them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

// In a fixture's SetUp: skips the test where there is no X display with a
// window manager, except on the display scripts/with-display.sh provides,
// where not running is a failure.
#define PELORN_NEED_REAL_DISPLAY()                                                                          \
    do {                                                                                                    \
        if (!realdisplay::OnX11()) {                                                                        \
            ASSERT_FALSE(qEnvironmentVariableIsSet("PELORN_REAL_DISPLAY")) << "the display is not used";    \
            GTEST_SKIP() << "needs an X display with a window manager (scripts/with-display.sh)";           \
        }                                                                                                   \
        ASSERT_TRUE(realdisplay::WindowManagerRuns()) << "no window manager runs on the display";           \
    } while (false)

namespace realdisplay {

inline bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

inline xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t Root()
{
    xcb_connection_t* c = Connection();
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
}

inline xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
                              nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

// A property of window made of window ids.
inline std::vector<xcb_window_t> WindowList(xcb_window_t window, const char* property)
{
    std::vector<xcb_window_t> out;
    xcb_connection_t* c = Connection();
    if (!c) return out;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, Atom(property), XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        out.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return out;
}

// True when a window manager that follows the desktop conventions runs.
inline bool WindowManagerRuns() { return !WindowList(Root(), "_NET_SUPPORTING_WM_CHECK").empty(); }

inline xcb_window_t IdOf(const QWidget* w) { return static_cast<xcb_window_t>(w->winId()); }

// The managed windows from bottom to top, as the window manager stacks them.
inline std::vector<xcb_window_t> Stacking() { return WindowList(Root(), "_NET_CLIENT_LIST_STACKING"); }

inline bool IsManaged(const QWidget* w)
{
    const auto s = Stacking();
    return std::find(s.begin(), s.end(), IdOf(w)) != s.end();
}

// True when upper is stacked above lower (both managed).
inline bool StackedAbove(const QWidget* upper, const QWidget* lower)
{
    const auto s = Stacking();
    const auto u = std::find(s.begin(), s.end(), IdOf(upper));
    const auto l = std::find(s.begin(), s.end(), IdOf(lower));
    return u != s.end() && l != s.end() && u > l;
}

// The window the window manager has made active (has the focus).
inline xcb_window_t ActiveWindow()
{
    const auto a = WindowList(Root(), "_NET_ACTIVE_WINDOW");
    return a.empty() ? 0 : a.front();
}

// A left click at a point of the screen, through the X server (the move and
// the click reach the server in this order).
inline bool ClickAt(QPoint global)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// A key combination typed on the keyboard, through the X server, so that
// the window manager's key bindings see it (Alt+F4 is "alt+F4").
inline bool TypeKeys(const char* keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

// What the screen shows.
inline QImage Screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// Saves the screen as name.png into $PELORN_SCREENSHOT_DIR when it is set.
inline void SaveScreen(const QString& name)
{
    const QString dir = qEnvironmentVariable("PELORN_SCREENSHOT_DIR");
    if (!dir.isEmpty()) Screen().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace realdisplay
