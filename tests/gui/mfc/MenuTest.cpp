// Menus: tables, commands reaching the window, items by position and id.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "Application/mfc/core/stand-in/Menu.h"
#include "gui/mfc/WindowTestSupport.h"

namespace {

class CommandWindow : public CDialog {
public:
    CommandWindow() : CDialog(9001) {}
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
    std::vector<WPARAM> commands;
};

const char* const kTable =
    "# a test menu\n"
    "menu 9100\n"
    "popup \"File\"\n"
    "  item 32771 \"Connect\"\n"
    "  popup \"Model\"\n"
    "    item 32779 \"Model A\" checked\n"
    "  end\n"
    "  separator\n"
    "  item 32792 \"Restart\"\n"
    "end\n"
    "popup \"Help\"\n"
    "  item 32776 \"Help\"\n"
    "end\n";

// The table below registers menu 9100 with two popups; its File popup holds exactly four entries:
// Connect, the nested Model popup, a separator and Restart. The index-based checks further down
// rely on that order.
TEST_F(WindowTest, MenuCommandsReachTheWindowFromEveryLevel)
{
    ASSERT_TRUE(RegisterMenuTable(QString::fromUtf8(kTable)));
    CommandWindow window;
    ASSERT_TRUE(window.Create(9001, nullptr));
    // Positions are taken before the bar is attached, so the shift by the bar's height can be
    // measured after SetMenu.
    const QPoint editBefore = window.GetDlgItem(9011)->pos();
    const int heightBefore = window.GetWidget()->height();
    QMenuBar* bar = LoadMenuTable(9100);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(SetMenu(&window, bar));
    EXPECT_EQ(GetMenu(&window), bar);
    // The controls keep their place below the bar.
    EXPECT_EQ(window.GetDlgItem(9011)->pos(), editBefore + QPoint(0, bar->height()));
    EXPECT_EQ(window.GetWidget()->height(), heightBefore + bar->height());

    EXPECT_EQ(MenuItemCount(bar), 2);
    QMenu* file = SubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MenuItemCount(file), 4);
    // Index 0 of File is a plain item, so SubMenu gives null; the Model popup sits at index 1.
    EXPECT_EQ(SubMenu(file, 0), nullptr);
    EXPECT_TRUE(FindMenuCommand(bar, 32779)->isChecked());

    // The actions are triggered directly, without a click; each must reach OnCommand as
    // MAKEWPARAM(id, 0), even when the item sits in a nested popup.
    FindMenuCommand(bar, 32771)->trigger();
    FindMenuCommand(bar, 32779)->trigger();  // nested popup
    ASSERT_EQ(window.commands.size(), 2u);
    EXPECT_EQ(window.commands[0], MAKEWPARAM(32771, 0));
    EXPECT_EQ(window.commands[1], MAKEWPARAM(32779, 0));

    // Items added later (a language submenu) report too.
    QMenu* languages = AppendPopup(SubMenu(bar, 1), QStringLiteral("Language"));
    // This item is added under Help only after SetMenu, so routing must not depend on which items
    // existed when the bar was attached.
    AppendMenuItem(languages, 42771, QString::fromUtf8("简体中文"));
    FindMenuCommand(bar, 42771)->trigger();
    EXPECT_EQ(window.commands.back(), MAKEWPARAM(42771, 0));

    EXPECT_TRUE(ModifyMenuItem(file, 0, 32800, QStringLiteral("Connect...")));
    EXPECT_EQ(CommandIdOf(MenuItemAt(file, 0)), 32800);
    // Index 1 is the Model popup; the new id and text do not replace its submenu, which still
    // holds its single item.
    EXPECT_TRUE(ModifyMenuItem(file, 1, 1, QStringLiteral("Models")));  // a popup keeps its items
    EXPECT_EQ(MenuItemCount(SubMenu(file, 1)), 1);
    // Index 2 is the separator, which cannot be modified; index 9 is past the four entries.
    EXPECT_FALSE(ModifyMenuItem(file, 2, 5, QStringLiteral("x")));       // separator
    EXPECT_FALSE(ModifyMenuItem(file, 9, 5, QStringLiteral("x")));
    EXPECT_TRUE(CheckMenuCommand(bar, 32792, true));
    // No item carries id 1, so checking it fails.
    EXPECT_FALSE(CheckMenuCommand(bar, 1, true));
    // Removing the separator leaves three entries, so index 3 is then out of range.
    EXPECT_TRUE(RemoveMenuItem(file, 2));
    EXPECT_EQ(MenuItemCount(file), 3);
    EXPECT_FALSE(RemoveMenuItem(file, 3));

    // After the window is gone a late trigger reaches nobody.
    QPointer<QMenuBar> guard(bar);
    // The QPointer turns null if the bar is deleted with the window, so help is triggered only
    // while its bar still exists; either way the last recorded command must stay 42771.
    QAction* help = FindMenuCommand(bar, 32776);
    window.DestroyWindow();
    if (guard) help->trigger();
    EXPECT_EQ(window.commands.back(), MAKEWPARAM(42771, 0));
}

TEST(MenuTables, MalformedTablesAreRefused)
{
    // Each table breaks one rule: no menu header, an item outside any popup, a non-numeric id, an
    // unknown flag, a popup never closed, an end with no popup, two headers, and empty text. Each
    // must be refused with a non-empty error.
    const char* bad[] = {
        "popup \"x\"\nend",
        "menu 1\nitem 5 \"outside\"",
        "menu 1\npopup \"x\"\nitem a \"bad id\"\nend",
        "menu 1\npopup \"x\"\nitem 5 \"y\" bold\nend",
        "menu 1\npopup \"x\"\n",
        "menu 1\nend",
        "menu 1\nmenu 2",
        "",
    };
    for (const char* text : bad) {
        QString error;
        EXPECT_FALSE(RegisterMenuTable(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // No table was registered under this id, so loading yields null.
    EXPECT_EQ(LoadMenuTable(424242), nullptr);
}

}  // namespace
