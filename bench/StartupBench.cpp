// Start-up of the program against a bare Qt dialog of the same size: each
// run is a process of its own, timed from its launch until its window is on
// the screen, and the two kinds of run take turns so that a drift of the
// machine's speed meets both alike. Prints the median of each and their
// ratio; it asserts nothing.
//
//   startup_bench [--runs N] [--language Chinese|English|Russian] [--4720k]
//                 [--platform NAME]
//
// The runs use a copy of the program folder beside this executable, in the
// language given (default Chinese) and with the byte-frame edition a fresh
// folder has, or the 4720K edition. The platform is offscreen unless another
// is named (xcb on a display with a window manager: run it under
// scripts/with-display.sh).
//
// A window counts as shown once it has been painted after everything posted
// while it was built was handled (the pages apply their texts from posted
// messages), so the figure includes the texts the operator sees; the process
// ends right there. The two kinds of run can also be started alone, for an
// outside timer:
//   startup_bench --child program      the program's main window
//   startup_bench --child bare WxH     a bare dialog of that size
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "Application/PelornApp.h"
#include "Application/mfc/core/PelornDlg.h"
#include "platform/Relaunch.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// --- the child: one window, ended once shown ---------------------------------

// Watches one top-level widget: once it has been shown, a marker is posted
// behind everything posted so far; the first paint after the marker arrived
// ends the process (after the painted frame has gone out).
class ShownWatcher final : public QObject {
public:
    explicit ShownWatcher(std::function<QWidget*()> window) : window_(std::move(window))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* window = window_();
        if (!window || watched != window) return false;
        
        if (event->type() == QEvent::Show && !marked_) {
            marked_ = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        } else if (event->type() == QEvent::Paint && settled_ && !ending_) {
            ending_ = true;
            const QSize size = window->size();
            QMetaObject::invokeMethod(
                this, [size] {
                    std::printf("shown %dx%d\n", size.width(), size.height());
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    void customEvent(QEvent* event) override
    {
        if (event->type() != QEvent::User) return;
        
        settled_ = true;
        if (QWidget* window = window_()) window->update();
    }

private:
    std::function<QWidget*()> window_;
    bool marked_ = false;
    bool settled_ = false;
    bool ending_ = false;
};

// The program's own main window, run as the program runs it.
class WatchedMainWindowHost final : public IMainWindowHost {
public:
    bool HasWindow() override { return inner_.HasWindow(); }
    void PostClose() override { inner_.PostClose(); }
    int RunModal() override
    {
        ShownWatcher watcher([] {
            CWnd* main = AfxGetMainWnd();
            return main ? main->GetWidget() : nullptr;
        });
        return inner_.RunModal();
    }

private:
    CPelornDlgHost inner_;
};

int RunProgramChild(int argc, char** argv)
{
    SaveCommandLine(1, argv);
    CPelornApp app(argc, argv);
    CPelornApp::SetMainWindowFactory([] { return std::make_unique<WatchedMainWindowHost>(); });
    app.InitInstance();
    std::fprintf(stderr, "the main window was never shown\n");
    return 1;
}

int RunBareChild(int argc, char** argv, const QSize& size)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Pelorn"));
    dialog.setFixedSize(size);
    ShownWatcher watcher([&dialog] { return static_cast<QWidget*>(&dialog); });
    dialog.show();
    app.exec();
    std::fprintf(stderr, "the dialog was never shown\n");
    return 1;
}

// --- the parent: alternating runs --------------------------------------------

struct Options {
    int runs = 15;
    std::string language = "Chinese";
    bool terminal4720K = false;
    std::string platform = "offscreen";
};

// Runs one child; answers its wall time in milliseconds (negative when it
// failed) and what it printed.
double TimeChild(const std::vector<std::string>& args, std::string& printed)
{
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return -1;
    }
    printed.clear();
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A copy of the program folder in the language and edition asked for.
bool LayOutProgramFolder(const fs::path& from, const fs::path& to, const Options& o)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (entry.is_directory()) fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive, ec);
        if (ec) return false;
    }
    const fs::path settingsPath = to / "configs-pelorn/settings.rini";
    std::ifstream in(settingsPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    in.close();
    const auto replace = [&settings](const std::string& what, const std::string& with) {
        const std::size_t at = settings.find(what);
        if (at == std::string::npos) return false;
        settings.replace(at, what.size(), with);
        return true;
    };
    if (!replace("lan=Chinese", "lan=" + o.language)) return false;
    if (o.terminal4720K) {
        // As "Check for updates" installs the 4720K edition's package.
        fs::copy_file(to / ("packages-pelorn/edition-9-4720K-" + o.language + ".esdb"),
                      to / ("MainFrame-pelorn/raw/Wendax/Wendax-PermissionsData-Secret-" + o.language + "_2.9.1.sdb.esdb"),
                      ec);
        if (ec || !replace("vask:SdbVersion:" + o.language + "=2.0.1", "vask:SdbVersion:" + o.language + "=2.9.1"))
            return false;
    }
    std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << settings;
    return true;
}

int RunParent(const Options& o)
{
    const fs::path self = RunningExecutablePath();
    char pattern[] = "/tmp/pelorn-startup-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path home = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{home};
    if (!LayOutProgramFolder(self.parent_path(), home, o)) {
        std::fprintf(stderr, "cannot lay out a program folder in %s\n", home.c_str());
        return 1;
    }
    ::setenv("PELORN_HOME", home.c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Qt asks for one (and says so on every run when there is none).
        const fs::path runtime = home / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", o.platform.c_str(), 1);

    // One run to warm the caches and learn the window's size.
    std::string printed;
    const std::vector<std::string> program{self.string(), "--child", "program"};
    if (TimeChild(program, printed) < 0 || printed.rfind("shown ", 0) != 0) {
        std::fprintf(stderr, "the program did not show its main window\n");
        return 1;
    }
    const std::string size = printed.substr(6, printed.find('\n') - 6);
    const std::vector<std::string> bare{self.string(), "--child", "bare", size};
    if (TimeChild(bare, printed) < 0) {
        std::fprintf(stderr, "the bare dialog did not show\n");
        return 1;
    }

    std::vector<double> programMs, bareMs, ratios;
    for (int i = 0; i < o.runs; ++i) {
        const double a = TimeChild(program, printed);
        const double b = TimeChild(bare, printed);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        programMs.push_back(a);
        bareMs.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("start-up until the window is shown, %d alternating runs, platform %s, %s, %s edition, window %s\n",
                o.runs, o.platform.c_str(), o.language.c_str(), o.terminal4720K ? "4720K" : "byte-frame", size.c_str());
    std::printf("  program      median %8.1f ms  (min %.1f, max %.1f)\n", Median(programMs),
                *std::min_element(programMs.begin(), programMs.end()), *std::max_element(programMs.begin(), programMs.end()));
    std::printf("  bare dialog  median %8.1f ms  (min %.1f, max %.1f)\n", Median(bareMs),
                *std::min_element(bareMs.begin(), bareMs.end()), *std::max_element(bareMs.begin(), bareMs.end()));
    std::printf("  ratio program / bare dialog: %.3f (median of the pairs' ratios %.3f)\n",
                Median(programMs) / Median(bareMs), Median(ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--child") {
        if (args[1] == "program") return RunProgramChild(argc, argv);
        int w = 0, h = 0;
        if (args[1] == "bare" && args.size() >= 3 && std::sscanf(args[2].c_str(), "%dx%d", &w, &h) == 2)
            return RunBareChild(argc, argv, QSize(w, h));
        std::fprintf(stderr, "--child program | --child bare WxH\n");
        return 2;
    }
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) o.runs = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "--language" && i + 1 < args.size()) o.language = args[++i];
        else if (args[i] == "--platform" && i + 1 < args.size()) o.platform = args[++i];
        else if (args[i] == "--4720k") o.terminal4720K = true;
        else {
            std::fprintf(stderr,
                         "usage: startup_bench [--runs N] [--language Chinese|English|Russian] [--4720k] [--platform NAME]\n");
            return 2;
        }
    }
    return RunParent(o);
}
