#include "Application/mfc/core/stand-in/DialogTemplate.h"

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QHeaderView>
#include <QWidget>

#include "Application/mfc/core/stand-in/Window.h"

int DialogUnitsX(int x) { return x * 6 / 4; }
int DialogUnitsY(int y) { return y * 13 / 8; }

QRect DialogUnitsToPixels(const QRect& u)
{
    const int left = DialogUnitsX(u.x());
    const int top = DialogUnitsY(u.y());
    const int right = DialogUnitsX(u.x() + u.width());
    const int bottom = DialogUnitsY(u.y() + u.height());
    return QRect(left, top, right - left, bottom - top);
}

// Splits a line into blank-separated fields; a double-quoted field may hold
// blanks, \" and \\.
bool SplitTemplateFields(const QString& line, QStringList& out)
{
    out.clear();
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace()) ++i;
        if (i >= n) break;
        if (line[i] == u'"') {
            QString field;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                if (c == u'\\' && i < n) {
                    field += line[i++];
                } else if (c == u'"') {
                    closed = true;
                    break;
                } else {
                    field += c;
                }
            }
            if (!closed) return false;
            out << field;
        } else {
            const int start = i;
            while (i < n && !line[i].isSpace()) ++i;
            out << line.mid(start, i - start);
        }
    }
    return true;
}

namespace {

QStringList Styles(const QString& field)
{
    if (field == QLatin1String("-")) return {};
    return field.split(u'|', Qt::SkipEmptyParts);
}

bool ToInt(const QString& s, int& out)
{
    bool ok = false;
    out = s.toInt(&ok, 0);
    return ok;
}

struct TemplateStore {
    std::map<int, DialogTemplate> builtIn;
    std::map<int, DialogTemplate> registered;
    bool loaded = false;
};

TemplateStore& Store()
{
    static TemplateStore store;
    if (!store.loaded) {
        store.loaded = true;
        const QDir dir(QStringLiteral(":/templates"));
        const auto files = dir.entryList({QStringLiteral("*.dlg")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            DialogTemplate tpl;
            if (ParseDialogTemplate(QString::fromUtf8(f.readAll()), tpl)) store.builtIn[tpl.id] = std::move(tpl);
        }
    }
    return store;
}

}  // namespace

bool ParseDialogTemplate(const QString& text, DialogTemplate& out, QString* error)
{
    auto fail = [error](int line, const QString& why) {
        if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };
    out = DialogTemplate();
    bool haveDialog = false;
    const QStringList lines = text.split(u'\n');
    for (int ln = 0; ln < lines.size(); ++ln) {
        const QString line = lines[ln].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        QStringList f;
        if (!SplitTemplateFields(line, f)) return fail(ln + 1, QStringLiteral("unclosed caption"));
        if (f[0] == QLatin1String("dialog")) {
            if (haveDialog) return fail(ln + 1, QStringLiteral("second dialog line"));
            if (f.size() != 7) return fail(ln + 1, QStringLiteral("dialog needs 7 fields"));
            int w = 0, h = 0;
            if (!ToInt(f[1], out.id) || !ToInt(f[3], w) || !ToInt(f[4], h) || w <= 0 || h <= 0) {
                return fail(ln + 1, QStringLiteral("bad number"));
            }
            if (f[2] != QLatin1String("child") && f[2] != QLatin1String("popup")) {
                return fail(ln + 1, QStringLiteral("child or popup expected"));
            }
            out.child = f[2] == QLatin1String("child");
            out.units = QSize(w, h);
            out.styles = Styles(f[5]);
            out.caption = f[6];
            haveDialog = true;
        } else if (f[0] == QLatin1String("control")) {
            if (!haveDialog) return fail(ln + 1, QStringLiteral("control before dialog"));
            if (f.size() != 9) return fail(ln + 1, QStringLiteral("control needs 9 fields"));
            ControlTemplate c;
            int x = 0, y = 0, w = 0, h = 0;
            if (!ToInt(f[1], c.id) || !ToInt(f[3], x) || !ToInt(f[4], y) || !ToInt(f[5], w) || !ToInt(f[6], h) ||
                w < 0 || h < 0) {
                return fail(ln + 1, QStringLiteral("bad number"));
            }
            static const QStringList kinds{"static", "bitmap", "frame", "group", "edit", "button", "check",
                                           "radio", "combo", "list", "tab", "listbox", "link"};
            if (!kinds.contains(f[2])) return fail(ln + 1, QStringLiteral("unknown kind ") + f[2]);
            c.kind = f[2];
            c.units = QRect(x, y, w, h);
            c.styles = Styles(f[7]);
            c.caption = f[8];
            out.controls.push_back(std::move(c));
        } else {
            return fail(ln + 1, QStringLiteral("unknown entry ") + f[0]);
        }
    }
    if (!haveDialog) return fail(0, QStringLiteral("no dialog line"));
    return true;
}

const DialogTemplate* FindDialogTemplate(int id)
{
    TemplateStore& s = Store();
    if (auto it = s.registered.find(id); it != s.registered.end()) return &it->second;
    if (auto it = s.builtIn.find(id); it != s.builtIn.end()) return &it->second;
    return nullptr;
}

bool RegisterDialogTemplate(const QString& text, QString* error)
{
    DialogTemplate tpl;
    if (!ParseDialogTemplate(text, tpl, error)) return false;
    Store().registered[tpl.id] = std::move(tpl);
    return true;
}

QWidget* BuildControl(const ControlTemplate& c, QWidget* parent)
{
    QWidget* w = nullptr;
    const QString& k = c.kind;
    if (k == QLatin1String("static") || k == QLatin1String("link")) {
        auto* label = new QLabel(c.caption, parent);
        if (c.Has("center")) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (c.Has("right")) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        if (c.Has("border")) label->setFrameShape(QFrame::Box);
        if (k == QLatin1String("link")) label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        w = label;
    } else if (k == QLatin1String("bitmap")) {
        w = new QWidget(parent);  // painted by the object bound to it
    } else if (k == QLatin1String("frame")) {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        w = frame;
    } else if (k == QLatin1String("group")) {
        w = new QGroupBox(c.caption, parent);
    } else if (k == QLatin1String("edit")) {
        if (c.Has("multiline")) {
            auto* text = new QPlainTextEdit(parent);
            text->setPlainText(c.caption);
            text->setReadOnly(c.Has("readonly"));
            text->setVerticalScrollBarPolicy(c.Has("vscroll") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            text->setLineWrapMode(c.Has("autohscroll") ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            w = text;
        } else {
            auto* edit = new QLineEdit(c.caption, parent);
            edit->setReadOnly(c.Has("readonly"));
            if (c.Has("password")) edit->setEchoMode(QLineEdit::Password);
            if (c.Has("center")) edit->setAlignment(Qt::AlignCenter);
            w = edit;
        }
    } else if (k == QLatin1String("button")) {
        auto* button = new QPushButton(c.caption, parent);
        button->setAutoDefault(false);
        button->setDefault(c.Has("default"));
        w = button;
    } else if (k == QLatin1String("check")) {
        w = new QCheckBox(c.caption, parent);
    } else if (k == QLatin1String("radio")) {
        w = new QRadioButton(c.caption, parent);
    } else if (k == QLatin1String("combo")) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.Has("dropdown"));
        w = combo;
    } else if (k == QLatin1String("list")) {
        auto* table = new QTableWidget(parent);
        table->verticalHeader()->setVisible(false);
        w = table;
    } else if (k == QLatin1String("tab")) {
        w = new QTabBar(parent);
    } else if (k == QLatin1String("listbox")) {
        w = new QListWidget(parent);
    }
    if (!w) return nullptr;
    SetControlId(w, c.id);
    w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    w->setGeometry(DialogUnitsToPixels(c.units));
    if (c.Has("hidden")) w->hide();
    if (c.Has("disabled")) w->setEnabled(false);
    return w;
}

void BuildDialogControls(const DialogTemplate& tpl, QWidget* window)
{
    window->resize(DialogUnitsX(tpl.units.width()), DialogUnitsY(tpl.units.height()));
    for (const ControlTemplate& c : tpl.controls) BuildControl(c, window);
}
