#pragma once
// Menus: a menu bar (QMenuBar) or popup (QMenu) whose items carry command ids.
// Choosing an item calls OnCommand(MAKEWPARAM(id, 0), 0) of the window the
// bar is attached to. Items are addressed by position (separators and popups
// count) or by command id (searched through the popups too).
//
// Menu tables (resources/templates/*.menu), one entry per line, '#' starts a
// comment, captions double-quoted UTF-8:
//   menu <id>
//   popup "<caption>"         opens a popup; its items follow until "end"
//   item <id> "<caption>" [checked]
//   separator
//   end
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class CWnd;

// A menu bar built from the table with that id (owned by the caller until
// attached with SetMenu), or null when there is none.
QMenuBar* LoadMenuTable(int id);
// Registers a table (replacing a built-in one of the same id); false with a
// message naming the line on a malformed table.
bool RegisterMenuTable(const QString& text, QString* error = nullptr);

// Attaches a menu bar to a window: the bar takes the top of the window, which
// grows by the bar's height while its controls move down by as much, so the
// client area keeps its layout; the bar spans the window's width, also when
// the window grows later. The window owns the bar from then on; its
// commands go to the window's OnCommand. A second bar replaces the first.
bool SetMenu(CWnd* window, QMenuBar* bar);
// The bar attached to a window, or null.
QMenuBar* GetMenu(const CWnd* window);

// The command id an item carries (0 for separators and popups).
int CommandIdOf(const QAction* item);
int MenuItemCount(const QWidget* menu);
// The item at a position, or null.
QAction* MenuItemAt(const QWidget* menu, int position);
// The popup at a position, or null when that item is no popup.
QMenu* SubMenu(const QWidget* menu, int position);
// The first item with that command id in the menu or its popups, or null.
QAction* FindMenuCommand(const QWidget* menu, int id);

QAction* AppendMenuItem(QWidget* menu, int id, const QString& caption);
QAction* AppendMenuSeparator(QWidget* menu);
QMenu* AppendPopup(QWidget* menu, const QString& caption);
bool RemoveMenuItem(QWidget* menu, int position);
// Checks or unchecks the item with that id (an unchecked item shows no
// mark); false when there is none.
bool CheckMenuCommand(QWidget* menu, int id, bool checked);
// Gives the item at a position a new caption and command id (the id is kept
// for popups, which keep their items too).
bool ModifyMenuItem(QWidget* menu, int position, int newId, const QString& caption);
