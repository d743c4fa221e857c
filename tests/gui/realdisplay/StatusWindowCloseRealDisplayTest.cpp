// The status window under a window manager while a read waits for the
// radio: the window manager's close (Alt+F4) does not take it away and give
// the main window back in the middle of the read; once the read has ended it
// closes as before. Both radio families, on the display scripts/with-display.sh
// provides (QT_QPA_PLATFORM=xcb); elsewhere they skip.
#if PELORN_WITH_XCB

#include <QComboBox>
#include <QEvent>

#include "gui/modelpages/ModelPageRadio.h"
#include "gui/realdisplay/RealDisplay.h"
#include "pages/Model4720KDialog.h"
#include "pages/Model4730PDialog.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/TextRadio.h"

namespace {

using namespace realdisplay;

constexpr const char* kReadDone = "00000006.0001.0007";

// Counts the close requests that reach a window, and whether the window had a
// line in progress when each came.
class CloseRequests final : public QObject {
public:
    explicit CloseRequests(CUIMessage* window) : window_(window) { window->GetWidget()->installEventFilter(this); }
    int count = 0;
    int whileInProgress = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            ++count;
            whileInProgress += window_->HasLineInProgress() ? 1 : 0;
        }
        return false;
    }

private:
    CUIMessage* window_;
};

struct Edition {
    const char* name;
    bool terminal;  // the 4720K edition, else a byte-frame one
};
void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.name; }

class StatusWindowRealDisplay : public ModelPageRadio, public ::testing::WithParamInterface<Edition> {
protected:
    void SetUp() override
    {
        PELORN_NEED_REAL_DISPLAY();
        WindowTest::SetUp();
        if (GetParam().terminal) {
            Start("edition-9", std::make_unique<TextRadioFamily>());
            auto* terminal = OpenPage<CUI4720KDialog>();
            terminal->PortCombo()->setEditText(QString::fromStdString(Radio().Path()));
        } else {
            Start("edition-1", std::make_unique<ByteFrameFamily>());
            OpenPage<CUI4730PDialog>();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.GetWidget(), kWindowWaitMs));
        ASSERT_TRUE(WaitFor([this] { return IsManaged(host.GetWidget()); }));
    }

    // Whatever the edition needs before a read: the byte-frame link is
    // opened by the connect dialog, the terminal enters configuration mode.
    void PrepareRead()
    {
        if (!GetParam().terminal) {
            ASSERT_TRUE(Connect());
            return;
        }
        Click(CUI4720KDialog::kConnectButton);
        ASSERT_TRUE(WaitForLine("00000006.0001.0023")) << StatusLines().join(" | ").toStdString();
        ASSERT_TRUE(WaitForLinkClosed());
    }

    // The operator makes the status window the active window and presses
    // Alt+F4; answers once the close request has reached the window.
    static bool AltF4(CUIMessage* window, CloseRequests& requests)
    {
        QWidget* w = window->GetWidget();
        if (!WaitFor([w] { return IsManaged(w) && w->isVisible(); })) return false;
        if (ActiveWindow() != IdOf(w)) {
            const QPoint lamp = w->mapToGlobal(QPoint(12, 12));
            if (!ClickAt(lamp)) return false;
        }
        if (!WaitFor([w] { return ActiveWindow() == IdOf(w); })) return false;
        const int before = requests.count;
        return TypeKeys("alt+F4") && WaitFor([&] { return requests.count > before; });
    }
};

TEST_P(StatusWindowRealDisplay, AltF4WaitsUntilTheReadHasEnded)
{
    ASSERT_NO_FATAL_FAILURE(PrepareRead());
    // The radio holds back its answer to the read's second request until the
    // close has come.
    const int held = static_cast<int>(Radio().Received().size()) + 2;
    Radio().AddFault({SimFault::Held, held, held, 0, {}});
    Click(CUI4730PDialog::kReadButton);  // the same id on both pages
    ASSERT_EQ(CUIMessage::RegisteredWindows().size(), 1u);
    CUIMessage* status = CUIMessage::RegisteredWindows().front();
    ASSERT_TRUE(status->HasLineInProgress());
    CloseRequests requests(status);
    SaveScreen(QStringLiteral("status-window-%1-read").arg(QString::fromLatin1(GetParam().name)));

    // Alt+F4 in the middle of the read: the window stays over the disabled
    // main window.
    ASSERT_TRUE(AltF4(status, requests));
    ASSERT_EQ(requests.whileInProgress, 1);
    ASSERT_EQ(CUIMessage::RegisteredWindows(), std::vector<CUIMessage*>{status});
    EXPECT_TRUE(status->IsWindowVisible());
    EXPECT_TRUE(IsManaged(status->GetWidget()));
    EXPECT_FALSE(host.IsWindowEnabled());
    SaveScreen(QStringLiteral("status-window-%1-after-alt-f4").arg(QString::fromLatin1(GetParam().name)));

    // The read's end lands in that same window, and then Alt+F4 closes it
    // and gives the main window back.
    ASSERT_TRUE(Radio().WaitForHeld(1, std::chrono::milliseconds(kDeadlineMs)));
    Radio().ReleaseHeld();
    ASSERT_TRUE(WaitForLine(kReadDone)) << StatusLines().join(" | ").toStdString();
    ASSERT_EQ(CUIMessage::RegisteredWindows(), std::vector<CUIMessage*>{status});
    EXPECT_FALSE(status->HasLineInProgress());
    ASSERT_TRUE(AltF4(status, requests));
    EXPECT_TRUE(WaitFor([] { return CUIMessage::RegisteredWindows().empty(); }));
    EXPECT_TRUE(host.IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, StatusWindowRealDisplay,
                         ::testing::Values(Edition{"byteframe", false}, Edition{"terminal", true}),
                         [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.name); });

}  // namespace

#endif
