#pragma once
// The model pages on the program's real road to a simulated radio: a data
// model that read a test resource package, the controller, the serial link
// over a pseudo-terminal, and the model page in a shown host window. The file
// dialogs answer with a path the test chooses.
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QTest>

#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/ProccessController.h"
#include "core/serial/DeviceUnit.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "gui/mfc/WindowTestSupport.h"
#include "pages/FileChooser.h"
#include "store/language/Language.h"
#include "support/RadioTimeOuts.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "support/TestPackages.h"
#include "support/TimeScale.h"
#include "tools/simradio/lib/SimRadio.h"

class ModelPageRadio : public WindowTest {
protected:
    static constexpr int kDeadlineMs = 60000;

    // The package (by test-package name) and the radio family to start.
    void Start(const std::string& package, std::unique_ptr<IRadioFamily> family)
    {
        RegisterRiniStoresForTest();
        savedRecord_ = g_DeviceData;
        g_DeviceData = DeviceData{};
        if (const char* t = std::getenv("TMPDIR")) oldTmp_ = t;
        std::filesystem::create_directories(home / "tmp");
        ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
        const std::u16string lgb = u"\xFEFF<vask name=rini>\r\n</vask>\r\n";
        home.Put("languages-pelorn/Chinese.lgb",
                 std::string(reinterpret_cast<const char*>(lgb.data()), lgb.size() * 2));
        testpackages::Install(home, package, "Chinese", "1.0.0");
        language_.Load("Chinese", true);
        model_ = std::make_unique<DataModel>(&slot_);
        model_->SetLanguageService(&language_);
        model_->LoadResources();
        controller_ = std::make_unique<ProccessController>(model_.get());
        slot_ = controller_.get();

        radio_ = std::make_unique<SimRadio>(std::move(family));
        // No answer can miss its time-out, however slow the machine.
        radiotimeouts::NeverRunOut(*radio_);
        ASSERT_TRUE(radio_->Start());

        WindowServices& s = GetWindowServices();
        s.controller = controller_.get();
        s.model = model_.get();
        for (const char* key : kStatusKeys) language.texts[key] = QString::fromLatin1(key);

        SetParameterFileChooser([this](bool save, const QString& name) -> std::optional<QString> {
            chooserCalls.push_back({save, name});
            if (chosenPath.empty()) return std::nullopt;
            return QString::fromStdString(chosenPath);
        });

        ASSERT_TRUE(host.Create(9001, nullptr));
        host.GetWidget()->resize(900, 600);
        host.GetWidget()->show();
        AfxSetMainWnd(&host);
    }

    void TearDown() override
    {
        page.reset();
        SetParameterFileChooser({});
        if (radio_) radio_->SetArrivalHook({});
        SetTimeoutScale(1.0);
        if (controller_) {
            controller_->BeginShutdown();
            EXPECT_TRUE(WaitForUnitsOfWork(kDeadlineMs));
        }
        host.DestroyWindow();
        WindowTest::TearDown();
        if (model_) model_->SetEdition(-1);  // no closing exchange with the terminal
        controller_.reset();
        model_.reset();
        if (radio_) radio_->Stop();
        if (oldTmp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        g_DeviceData = savedRecord_;
    }

    // Builds the model page inside the host, as the main window does.
    template <typename Page>
    Page* OpenPage()
    {
        auto made = std::make_unique<Page>();
        Page* p = made.get();
        page = std::move(made);
        RECT area{0, 0, 880, 560};
        EXPECT_TRUE(p->CreatePage(&host, 0, &area));
        ProcessPostedMessages();
        return p;
    }

    // Opens the link as the connect dialog does; true when it is open.
    bool Connect()
    {
        std::string script = "OnDeviceConnected\x04\x04" + radio_->Path() + "\x04\x04" "115200";
        char* text = script.data();
        auto* unit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
        if (controller_->Execute(&text, unit, true) == 0) {
            delete unit;
            return false;
        }
        return WaitFor([this] { return controller_->IsConnected() == 1; }, kDeadlineMs);
    }

    // Closes the link as the connect dialog does, through a unit of work.
    bool Disconnect()
    {
        auto* settings = new _DeviceUnit;
        controller_->GetDeviceUnit(settings);
        auto* unit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
        if (controller_->ToggleConnection(&settings, unit, false) == 0) {
            delete unit;
            delete settings;
            return false;
        }
        return WaitForLinkClosed();
    }

    // Every terminal command closes the link when it has ended; the next
    // action opens it again.
    bool WaitForLinkClosed()
    {
        return WaitFor([this] { return controller_->IsConnected() == 0; }, kDeadlineMs);
    }

    // The operator closes the status window (which disables the main window
    // while it is open) and presses a button.
    void Click(int id)
    {
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        auto* button = qobject_cast<QAbstractButton*>(page->GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled() && button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A press while an operation runs, as the operator would make it had the
    // status window gone some other way. Nothing is dispatched in between, so
    // whatever runs cannot end under the press.
    void PressNow(int id)
    {
        CUIMessage::CloseOwnerWindows(nullptr);
        auto* button = qobject_cast<QAbstractButton*>(page->GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // From the next request on, the radio talks over a 9600-baud line and
    // answers each request only after 100 to 600 ms.
    void SlowLine()
    {
        const int next = static_cast<int>(radio_->Received().size()) + 1;
        radio_->SetPacingBaud(9600);
        radio_->AddFault({SimFault::LateReply, next, next + 2, 100, {}});
        radio_->AddFault({SimFault::LateReply, next + 3, next + 6, 600, {}});
        radio_->AddFault({SimFault::LateReply, next + 7, INT_MAX, 300, {}});
    }

    // The one status window's OK button (null without a window).
    static QAbstractButton* StatusOk()
    {
        auto all = CUIMessage::RegisteredWindows();
        return all.empty() ? nullptr : all[0]->DlgItem<QAbstractButton>(CUIMessage::kOkId);
    }

    static QStringList StatusLines()
    {
        auto all = CUIMessage::RegisteredWindows();
        if (all.empty()) return {};
        return all[0]->Text().GetText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    static bool Shows(const char* key) { return StatusLines().contains(QString::fromLatin1(key)); }
    static bool WaitForLine(const char* key) { return WaitFor([key] { return Shows(key); }, kDeadlineMs); }

    SimRadio& Radio() { return *radio_; }
    IController& Controller() { return *controller_; }
    template <typename F>
    F& Family() { return *radio_->FamilyAs<F>(); }

    static constexpr const char* kStatusKeys[] = {
        "00000006.0001.0018", "00000006.0001.0006", "00000006.0001.0007", "00000006.0001.0008",
        "00000002.0001.0001", "00000006.0001.0002", "00000006.0001.0003", "00000006.0001.0014",
        "00000006.0001.0015", "00000006.0001.0016", "00000006.0001.0017", "00000006.0002.0001",
        "00000006.0002.0002", "00000006.0001.0023", "00000006.0001.0030", "00000006.0001.0031",
        "00000006.0001.0032", "00000006.0001.0033", "00000006.0001.0034", "00000006.0001.0027",
        "00000006.0004.0001", "00000006.0004.0002", "00000006.0004.0003", "00000006.0004.0004",
        "00000006.0003.0001", "00000006.0003.0002", "00000006.0001.0009", "00000006.0006.0001",
        "00000006.0006.0002",
    };
    // The line of a press refused while an operation runs.
    static constexpr const char* kBusy = "00000006.0004.0001";

    TempHome home;
    CUIBaseClassDialog host{9001};
    std::unique_ptr<CUIBaseClassDialog> page;
    std::string chosenPath;
    std::vector<std::pair<bool, QString>> chooserCalls;

private:
    CLanguage language_{nullptr};
    IController* slot_ = nullptr;
    std::unique_ptr<DataModel> model_;
    std::unique_ptr<ProccessController> controller_;
    std::unique_ptr<SimRadio> radio_;
    DeviceData savedRecord_;
    std::string oldTmp_;
};
