// The Bluetooth page: its fields, its title, and that it stays out of the
// event traffic.
#include <memory>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "gui/mfc/WindowTestSupport.h"
#include "pages/WirelessDialog.h"

namespace {

class BluetoothPage : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Made once the services are in place, as every window is.
        made = std::make_unique<CUIWirelessDialog>();
    }
    void TearDown() override
    {
        made.reset();
        parent.DestroyWindow();
        WindowTest::TearDown();
    }
    CDialog parent{9001};
    std::unique_ptr<CUIWirelessDialog> made;
};

TEST_F(BluetoothPage, ShowsNameAndMaskedPasswordUnderItsGroup)
{
    ASSERT_TRUE(parent.Create(9001, nullptr));
    ASSERT_TRUE(made->CreatePage(&parent, 0, nullptr));
    EXPECT_FALSE(made->GetWidget()->isWindow()) << "a child page";
    EXPECT_EQ(made->GetWindowText(), QString::fromUtf16(u"无线设置"));

    const auto* group = made->DlgItem<QGroupBox>(CUIWirelessDialog::kGroupId);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QString::fromUtf16(u"蓝牙设置"));
    struct Field {
        int label;
        const char16_t* caption;
        int edit;
        QLineEdit::EchoMode echo;
    };
    const Field fields[] = {
        {CUIWirelessDialog::kNameLabelId, u"设备名称", CUIWirelessDialog::kNameEditId, QLineEdit::Normal},
        {CUIWirelessDialog::kPasswordLabelId, u"设备密码", CUIWirelessDialog::kPasswordEditId, QLineEdit::Password},
    };
    for (const Field& f : fields) {
        const auto* label = made->DlgItem<QLabel>(f.label);
        auto* edit = made->DlgItem<QLineEdit>(f.edit);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf16(f.caption));
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(edit->echoMode(), f.echo);
        // The label stands above its edit, inside the group.
        EXPECT_LT(label->geometry().bottom(), edit->geometry().top());
        EXPECT_TRUE(group->geometry().contains(edit->geometry()));
    }
}

TEST_F(BluetoothPage, ReceivesNoEventsAndActsOnNoMessage)
{
    ASSERT_TRUE(parent.Create(9001, nullptr));
    ASSERT_TRUE(made->CreatePage(&parent, 0, nullptr));
    EXPECT_FALSE(controller.IsRegistered(made.get()));
    EXPECT_FALSE(made->IsViewerRegistered());
    // Not even the page show/hide notice that other pages hand to their
    // message windows.
    EXPECT_EQ(made->OnUserMessage(CUIBaseClassDialog::kPageShownOrHidden, 0x40), 0);
    EXPECT_EQ(made->OnUserMessage(1, 1), 0);
    EXPECT_TRUE(made->ClosePage());
    EXPECT_FALSE(made->HasWindow());
}

} // namespace
