#pragma once
// A program folder laid out as the build lays it out (language files,
// manifest, skins, the installed packages, the shipped packages of every
// edition and the default settings), with the program's own services on it:
// the language service on the shipped language files and a data model that
// loads the installed package. Start() runs what the program runs at
// start-up; running it again is the program coming back after a restart.
#include <filesystem>
#include <memory>
#include <string>

#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/WindowServices.h"
#include "core/app/ServiceManager.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/StoreFactory.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "gui/mfc/WindowTestSupport.h"
#include "pages/ModelPageRegistration.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"

class ProgramFolderTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterRiniStoresForTest();
        savedRecord_ = g_DeviceData;
        namespace fs = std::filesystem;
        const fs::path runtime = PELORN_RUNTIME_DIR;
        for (const char* folder : {"Skin-pelorn", "MainFrame-pelorn", "assets-pelorn", "languages-pelorn", "packages-pelorn"})
            fs::copy(runtime / folder, home / folder, fs::copy_options::recursive);
        // The settings a fresh program folder starts with.
        fs::create_directories(home / "configs-pelorn");
        fs::copy_file(fs::path(PELORN_SOURCE_DIR) / "resources/runtime/configs-pelorn/settings.default.rini",
                      home / "configs-pelorn/settings.rini");
        RegisterModelPages();
    }

    void TearDown() override
    {
        GetMainWindowParts() = MainWindowParts{};
        WindowTest::TearDown();
        texts_.reset();
        model_.reset();
        language_.reset();
        g_DeviceData = savedRecord_;
    }

    // The program's start in a language (the settings name it, as the
    // language menu leaves them): the language file, then the package the
    // settings record for it. Answers the edition the package gave.
    int Start(const char* languageName)
    {
        if (IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath())) {
            EXPECT_TRUE(settings->Write("language", "lan", languageName, nullptr));
            StopRemoteLogSystemService(settings);
        }
        g_DeviceData = DeviceData{};
        texts_.reset();
        model_.reset();
        language_ = std::make_unique<CLanguage>(nullptr);
        language_->Load(languageName, true);
        model_ = std::make_unique<DataModel>(&controllerSlot_);
        model_->SetLanguageService(language_.get());
        model_->LoadResources();
        texts_ = std::make_unique<LanguageServiceTexts>(language_.get());
        WindowServices& s = GetWindowServices();
        s.language = texts_.get();
        s.model = model_.get();
        return g_DeviceData.Capabilities.EditionCode;
    }

    // The main window of the edition the package gave, built modelessly as
    // the program builds it, with what it posted to itself handled.
    std::unique_ptr<CPelornDlg> OpenMainWindow()
    {
        auto window = std::make_unique<CPelornDlg>();
        AfxSetMainWnd(window.get());
        EXPECT_TRUE(window->Create(CPelornDlg::kTemplateId, nullptr));
        ProcessPostedMessages();
        return window;
    }

    // A shipped package of the program folder.
    std::filesystem::path ShippedPackage(const std::string& name) const
    {
        return home / ("packages-pelorn/" + name + ".esdb");
    }

    TempHome home;

private:
    IController* controllerSlot_ = nullptr;
    std::unique_ptr<CLanguage> language_;
    std::unique_ptr<DataModel> model_;
    std::unique_ptr<LanguageServiceTexts> texts_;
    DeviceData savedRecord_;
};
