// Where a window manager puts the program's dialogs: each opens centred on
// the main window that owns it, also when it grows for its title once its
// texts are in, in every language. They run on the display that
// scripts/with-display.sh provides (QT_QPA_PLATFORM=xcb); elsewhere they
// skip.
#if PELORN_WITH_XCB

#include <cstdlib>
#include <functional>
#include <string>

#include <QTest>
#include <QTimer>

#include "Application/mfc/core/UiHelpers.h"
#include "gui/app/DialogCases.h"
#include "gui/app/ProgramFolder.h"
#include "gui/realdisplay/RealDisplay.h"

namespace {

using namespace realdisplay;

// A window's client area on the screen as the X server has it (where the
// window manager put it, whatever the program believes).
QRect ServerRect(const QWidget* w)
{
    xcb_connection_t* c = Connection();
    const xcb_window_t id = IdOf(w);
    QRect out;
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, Root(), 0, 0), nullptr);
    if (size && at) out = QRect(at->dst_x, at->dst_y, size->width, size->height);
    free(size);
    free(at);
    return out;
}

// The title the window manager shows in a window's frame.
QString ShownTitle(const QWidget* w)
{
    xcb_connection_t* c = Connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, IdOf(w), Atom("_NET_WM_VISIBLE_NAME"), Atom("UTF8_STRING"), 0, 1024), nullptr);
    QString title;
    if (reply) {
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
    }
    free(reply);
    return title;
}

class DialogPlacementRealDisplay : public ProgramFolderTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override
    {
        if (!OnX11()) {
            ASSERT_FALSE(qEnvironmentVariableIsSet("PELORN_REAL_DISPLAY")) << "the display is not used";
            GTEST_SKIP() << "needs an X display with a window manager (scripts/with-display.sh)";
        }
        ASSERT_TRUE(WindowManagerRuns()) << "no window manager runs on the display";
        ProgramFolderTest::SetUp();
    }
};

TEST_P(DialogPlacementRealDisplay, OpensCentredOnItsOwner)
{
    Start(GetParam().language);
    std::unique_ptr<CPelornDlg> main = OpenMainWindow();
    QWidget* owner = main->GetWidget();
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner, kWindowWaitMs));
    ASSERT_TRUE(WaitFor([&] { return IsManaged(owner); }));
    // The main window has fitted its pages (posted) and stands at its size.
    ProcessPostedMessages();
    ASSERT_TRUE(WaitFor([&] { return ServerRect(owner).size() == owner->size(); }));

    std::unique_ptr<CDialog> dialog = MakeDialog(GetParam(), main.get());
    QPoint offset(1 << 20, 1 << 20);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* d = dialog->GetWidget();
        shown = d && QTest::qWaitForWindowExposed(d, kWindowWaitMs) && WaitFor([&] { return IsManaged(d); });
        if (shown) {
            // Its texts are in (posted to itself when it opened); then the
            // window manager has the last word on where it stands.
            ProcessPostedMessages();
            WaitFor([&] {
                const QRect shown = ServerRect(d);
                offset = shown.center() - ServerRect(owner).center();
                return shown.size() == d->size() && offset.manhattanLength() <= 2;
            });
            // What the operator sees, once the frame shows the title and the
            // window its last size.
            WaitFor([&] { return ShownTitle(d) == d->windowTitle(); }, 3000);
            d->repaint();
            ServerRect(d);  // a round trip: the server has drawn what came before
            SaveScreen(QStringLiteral("%1-dialog-%2").arg(QLatin1String(GetParam().dialog), QLatin1String(GetParam().language)));
        }
        dialog->EndDialog(IDCANCEL);
    });
    dialog->DoModal();
    EXPECT_TRUE(shown);
    EXPECT_LE(offset.manhattanLength(), 2) << "centre off the owner's by " << offset.x() << ", " << offset.y();
    main->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(DialogsAndLanguages, DialogPlacementRealDisplay, EveryDialogInEveryLanguage(), DialogCaseName);

}  // namespace

#endif  // PELORN_WITH_XCB
