#pragma once
// A program folder for main-window tests (logos, manifest, settings and the
// language files of the build), a controller that keeps what is posted to
// the queue, a language that records loads, and a restart counter in place
// of the program's restart.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "Application/mfc/core/MenuManager.h"
#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/stand-in/Menu.h"
#include "core/controller/CBRCAST.h"
#include "device/record/DeviceData.h"
#include "gui/mfc/WindowTestSupport.h"
#include "support/TempHome.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Keeps the type and code of every queued event, and frees the records as the
// queue would.
class QueueRecordingController : public FakeController {
public:
    void PostBroadcast(CBRCAST* record) override
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            posted.emplace_back(record->GetType(), record->GetCode());
        }
        FreeBroadcast(record);
    }
    std::vector<std::pair<unsigned, int>> Posted()
    {
        std::lock_guard<std::mutex> g(mutex);
        return posted;
    }
    std::vector<std::pair<unsigned, int>> posted;
};

struct LanguageLoad {
    std::string name;
    bool force;
    friend bool operator==(const LanguageLoad&, const LanguageLoad&) = default;
};

// A key table that records which languages were loaded; a load makes the
// language current.
class LoadRecordingLanguage : public FakeLanguage {
public:
    void Load(const char* name, bool force) override
    {
        loads.push_back({name, force});
        this->name = name;
    }
    std::vector<LanguageLoad> loads;
};

// UTF-16LE with a byte-order mark, as the manifest is stored.
inline std::string Utf16LeFile(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class MainWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        savedRecord_ = g_DeviceData;
        g_DeviceData.Manifest.InstanceName = u"PelornV001.02.12";
        g_DeviceData.Manifest.ModelDisplayName.clear();
        WindowServices& s = GetWindowServices();
        s.controller = &queue;
        s.language = &texts;
        texts.name = "Chinese";
        SetRestartRequester([this] {
            ++restarts;
            return true;
        });
        const std::filesystem::path runtime = PELORN_RUNTIME_DIR;
        std::filesystem::copy(runtime / "Skin-pelorn", home.path() / "Skin-pelorn",
                              std::filesystem::copy_options::recursive);
        SetManifest(u"Chinese\nEnglish\nRussian\n");
        SetSettingsLanguage("Chinese");
    }

    void TearDown() override
    {
        SetRestartRequester(nullptr);
        GetMainWindowParts() = MainWindowParts{};
        WindowTest::TearDown();
        g_DeviceData = savedRecord_;
    }

    void SetManifest(const std::u16string& languageLines)
    {
        home.Put("MainFrame-pelorn/Manifest.main",
                 Utf16LeFile(u"<vask name=rini>\n    [languages]\n" + languageLines + u"</vask>\n"));
    }
    void SetSettingsLanguage(const std::string& name)
    {
        home.Put("configs-pelorn/settings.rini", "<vask name=rini>\n[language]\nlan=" + name + "\n</vask>\n");
    }
    std::string SettingsText() const { return home.Get("configs-pelorn/settings.rini"); }

    // Builds the main window modelessly for an edition and runs what it
    // posted to itself while starting (the start-up language selection).
    std::unique_ptr<CPelornDlg> OpenMainWindow(int edition)
    {
        g_DeviceData.Capabilities.EditionCode = edition;
        auto window = std::make_unique<CPelornDlg>();
        AfxSetMainWnd(window.get());
        EXPECT_TRUE(window->Create(CPelornDlg::kTemplateId, nullptr));
        ProcessPostedMessages();
        return window;
    }

    static QStringList Captions(const QWidget* menu)
    {
        QStringList out;
        for (int i = 0; i < MenuItemCount(menu); ++i) {
            QAction* a = MenuItemAt(menu, i);
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }
    static std::vector<int> CommandIds(const QWidget* menu)
    {
        std::vector<int> out;
        for (int i = 0; i < MenuItemCount(menu); ++i) out.push_back(CommandIdOf(MenuItemAt(menu, i)));
        return out;
    }

    TempHome home;
    QueueRecordingController queue;
    LoadRecordingLanguage texts;
    int restarts = 0;

private:
    DeviceData savedRecord_;
};
