/*
 * Builds menu bars from text tables and attaches them to windows. Tables come from the `*.menu`
 * resources under `:/templates` and from `RegisterMenuTable`. `BuildMenu` parses a table with the
 * dialog-template field splitter and a stack of open popups; with a null bar it only checks the
 * table and reports its id. `LoadMenuTable` builds a new bar on each call, preferring a registered
 * table over a built-in one of the same id. `SetMenu` places the bar at the top of a window,
 * pushes the window's other controls down and sends each triggered item's command id, kept in the
 * action's data, to the window's `OnCommand`.
 */
#include "Application/mfc/core/stand-in/Menu.h"

#include <map>
#include <vector>

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "Application/mfc/core/stand-in/DialogTemplate.h"
#include "Application/mfc/core/stand-in/Window.h"

namespace {

// The dynamic property on the window widget where `SetMenu` stores the bar and `GetMenu` reads it
// back.
const char* const kMenuProperty = "pelornMenuBar";

// Keeps a menu bar as wide as its window when the window grows (a text that
// needs more room, say).
class MenuBarWidth final : public QObject {
public:
    // The filter is a child of the bar, so it is deleted with the bar; it watches the window, not
    // the bar.
    MenuBarWidth(QMenuBar* bar, QWidget* window) : QObject(bar), bar_(bar)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Resizes only while the bar still sits in the watched window, and returns false so the
        // window still handles its own resize.
        if (event->type() == QEvent::Resize && bar_ && bar_->parentWidget() == watched)
            bar_->resize(bar_->parentWidget()->width(), bar_->height());
        return false;
    }

private:
    QPointer<QMenuBar> bar_;
};

// Both maps are keyed by the id on a table's menu line; `loaded` makes the resource scan happen
// once.
struct MenuTables {
    std::map<int, QString> builtIn;
    std::map<int, QString> registered;
    bool loaded = false;
};

// Builds a table into a bar (bar may be null to only check the table).
bool BuildMenu(const QString& text, QMenuBar* bar, int* id, QString* error)
{
    // Reported line numbers count from 1; the checks after the loop use 0 for a missing menu line
    // and the line count for an unclosed popup.
    auto fail = [error](int line, const QString& why) {
        if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };
    // The bottom entry is the bar (null when only checking) and each open popup pushes one more,
    // so a size of 1 means top level and items, separators and end need at least 2.
    std::vector<QWidget*> stack;
    bool haveMenu = false;
    const QStringList lines = text.split(u'\n');
    for (int ln = 0; ln < lines.size(); ++ln) {
        const QString line = lines[ln].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        QStringList f;
        if (!SplitTemplateFields(line, f)) return fail(ln + 1, QStringLiteral("unclosed caption"));
        const QString& what = f[0];
        if (what == QLatin1String("menu")) {
            bool ok = false;
            // Base 0 accepts decimal, 0x hex and leading-zero octal, so "menu 0x20" gives id 32;
            // any field count but two leaves ok false.
            const int value = f.size() == 2 ? f[1].toInt(&ok, 0) : 0;
            if (haveMenu || !ok) return fail(ln + 1, QStringLiteral("menu <id> expected once"));
            if (id) *id = value;
            haveMenu = true;
            // A null entry keeps the stack depth tracking the nesting even when nothing is built.
            if (bar) stack.push_back(bar);
            else stack.push_back(nullptr);
            continue;
        }
        if (!haveMenu) return fail(ln + 1, QStringLiteral("entry before menu"));
        QWidget* top = stack.empty() ? nullptr : stack.back();
        if (what == QLatin1String("popup")) {
            if (f.size() != 2 || stack.empty()) return fail(ln + 1, QStringLiteral("popup \"caption\" expected"));
            // top is the bar for a top-level popup or the enclosing QMenu for a nested one.
            stack.push_back(bar ? AppendPopup(top, f[1]) : nullptr);
        } else if (what == QLatin1String("item")) {
            bool ok = false;
            const int cmd = f.size() >= 3 ? f[1].toInt(&ok, 0) : 0;
            // `item 101 "Open" checked` has four fields; a fifth field, a fourth word other than
            // checked, or an item directly on the bar fails.
            if (!ok || f.size() > 4 || (f.size() == 4 && f[3] != QLatin1String("checked")) || stack.size() < 2) {
                return fail(ln + 1, QStringLiteral("item <id> \"caption\" [checked] inside a popup expected"));
            }
            if (bar) {
                QAction* a = AppendMenuItem(top, cmd, f[2]);
                if (f.size() == 4) {
                    a->setCheckable(true);
                    a->setChecked(true);
                }
            }
        } else if (what == QLatin1String("separator")) {
            if (stack.size() < 2) return fail(ln + 1, QStringLiteral("separator outside a popup"));
            if (bar) AppendMenuSeparator(top);
        } else if (what == QLatin1String("end")) {
            if (stack.size() < 2) return fail(ln + 1, QStringLiteral("end without popup"));
            stack.pop_back();
        } else {
            return fail(ln + 1, QStringLiteral("unknown entry ") + what);
        }
    }
    if (!haveMenu) return fail(0, QStringLiteral("no menu line"));
    // Any popup left open without its end is blamed on the last line.
    if (stack.size() != 1) return fail(static_cast<int>(lines.size()), QStringLiteral("popup without end"));
    return true;
}

MenuTables& Tables()
{
    // Built once on first use; tables that fail to parse are skipped silently, and a later file in
    // name order replaces an earlier one with the same id.
    static MenuTables tables;
    if (!tables.loaded) {
        tables.loaded = true;
        const QDir dir(QStringLiteral(":/templates"));
        for (const QString& name : dir.entryList({QStringLiteral("*.menu")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            int id = 0;
            // Only the text is kept, since each load builds a new bar from it.
            if (BuildMenu(text, nullptr, &id, nullptr)) tables.builtIn[id] = text;
        }
    }
    return tables;
}

QList<QAction*> ItemsOf(const QWidget* menu) { return menu ? menu->actions() : QList<QAction*>(); }

}  // namespace

QMenuBar* LoadMenuTable(int id)
{
    MenuTables& t = Tables();
    const QString* text = nullptr;
    // A registered table wins over a built-in one with the same id.
    if (auto it = t.registered.find(id); it != t.registered.end()) text = &it->second;
    else if (auto it2 = t.builtIn.find(id); it2 != t.builtIn.end()) text = &it2->second;
    if (!text) return nullptr;
    auto* bar = new QMenuBar;
    // A non-native bar is an ordinary child widget, which `SetMenu` needs to place and size it
    // inside the window.
    bar->setNativeMenuBar(false);
    // A failed build deletes the partly filled bar and gives null.
    if (!BuildMenu(*text, bar, nullptr, nullptr)) {
        delete bar;
        return nullptr;
    }
    return bar;
}

bool RegisterMenuTable(const QString& text, QString* error)
{
    int id = 0;
    // The table is checked without a bar before storing, so a malformed one never enters the map;
    // a later registration of the same id replaces the earlier.
    if (!BuildMenu(text, nullptr, &id, error)) return false;
    Tables().registered[id] = text;
    return true;
}

bool SetMenu(CWnd* window, QMenuBar* bar)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    if (!w || !bar) return false;
    // shift is the net height change: replacing a 24-pixel bar with a 28-pixel one moves the
    // controls down 4 pixels and makes the window 4 pixels taller.
    int shift = 0;
    if (QMenuBar* old = GetMenu(window)) {
        shift -= old->height();
        old->hide();
        old->deleteLater();
    }
    bar->setParent(w);
    bar->setNativeMenuBar(false);
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, 0, w->width(), height);
    // Keeps the new bar as wide as the window when the window later grows.
    new MenuBarWidth(bar, w);
    shift += height;
    // Child windows are skipped because their positions are not within this window.
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c == bar || c->isWindow()) continue;
        c->move(c->x(), c->y() + shift);
    }
    w->resize(w->width(), w->height() + shift);
    bar->show();
    w->setProperty(kMenuProperty, QVariant::fromValue<QObject*>(bar));
    // The owner is looked up from the handle at each trigger, and nothing is sent when
    // `FromHandle` gives null.
    const HWND target = window->GetSafeHwnd();
    QObject::connect(bar, &QMenuBar::triggered, bar, [target](QAction* a) {
        const int id = CommandIdOf(a);
        // Popup titles and separators give 0 from `CommandIdOf`, so they send no command.
        if (id == 0) return;
        // The id goes in the low word with 0 in the high word, and lParam is 0.
        if (CWnd* owner = CWnd::FromHandle(target)) owner->OnCommand(MAKEWPARAM(static_cast<unsigned>(id), 0), 0);
    });
    return true;
}

QMenuBar* GetMenu(const CWnd* window)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    if (!w) return nullptr;
    return qobject_cast<QMenuBar*>(w->property(kMenuProperty).value<QObject*>());
}

int CommandIdOf(const QAction* item)
{
    // 0 stands for no command; an item whose data is not a number also gives 0.
    if (!item || item->isSeparator() || item->menu()) return 0;
    return item->data().toInt();
}

int MenuItemCount(const QWidget* menu) { return static_cast<int>(ItemsOf(menu).size()); }

QAction* MenuItemAt(const QWidget* menu, int position)
{
    const auto items = ItemsOf(menu);
    // Out-of-range positions, negative ones included, give null, which `SubMenu`, `RemoveMenuItem`
    // and `ModifyMenuItem` turn into their failure results.
    return position >= 0 && position < items.size() ? items[position] : nullptr;
}

QMenu* SubMenu(const QWidget* menu, int position)
{
    QAction* a = MenuItemAt(menu, position);
    return a ? a->menu() : nullptr;
}

// Searches depth-first through the popups, so with duplicate ids the first in menu order is found.
QAction* FindMenuCommand(const QWidget* menu, int id)
{
    for (QAction* a : ItemsOf(menu)) {
        if (a->menu()) {
            if (QAction* found = FindMenuCommand(a->menu(), id)) return found;
        } else if (!a->isSeparator() && a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

QAction* AppendMenuItem(QWidget* menu, int id, const QString& caption)
{
    if (!menu) return nullptr;
    auto* a = new QAction(caption, menu);
    // The id stored here is what `CommandIdOf` and `FindMenuCommand` read back.
    a->setData(id);
    menu->addAction(a);
    return a;
}

QAction* AppendMenuSeparator(QWidget* menu)
{
    if (!menu) return nullptr;
    auto* a = new QAction(menu);
    a->setSeparator(true);
    menu->addAction(a);
    return a;
}

QMenu* AppendPopup(QWidget* menu, const QString& caption)
{
    if (!menu) return nullptr;
    auto* popup = new QMenu(caption, menu);
    // The popup appears as its `menuAction`, whose `menu()` is set, which is how the other helpers
    // tell popups from commands.
    menu->addAction(popup->menuAction());
    return popup;
}

bool RemoveMenuItem(QWidget* menu, int position)
{
    QAction* a = MenuItemAt(menu, position);
    if (!a) return false;
    // `removeAction` does not delete the action.
    menu->removeAction(a);
    return true;
}

bool CheckMenuCommand(QWidget* menu, int id, bool checked)
{
    QAction* a = FindMenuCommand(menu, id);
    if (!a) return false;
    // An unchecked item shows no mark at all: a checkable Qt item would show
    // an empty box, unlike the items that were never checked.
    a->setChecked(checked);
    a->setCheckable(checked);
    return true;
}

bool ModifyMenuItem(QWidget* menu, int position, int newId, const QString& caption)
{
    QAction* a = MenuItemAt(menu, position);
    if (!a || a->isSeparator()) return false;
    a->setText(caption);
    // For a popup only the caption changes; its data keeps no command id.
    if (!a->menu()) a->setData(newId);
    return true;
}
