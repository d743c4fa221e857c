#include "Application/mfc/core/stand-in/DialogTemplate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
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
#include <QScreen>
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

// The margins a window's template leaves right of and below its controls (a
// QSize), and left of and above them (a QPoint).
const char* const kFitMarginProperty = "pelornFitMargin";
const char* const kFitLeadProperty = "pelornFitLead";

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

// A combo box or list box gets the room its items need whenever they change.
void FitOnItemChanges(QWidget* control, QAbstractItemModel* model)
{
    const auto refit = [control] { OnControlTextChanged(control); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, control, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, control, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, control, refit);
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
        // Only the entries it offers are fitted: what the operator types (a
        // device path) scrolls inside the box.
        FitOnItemChanges(combo, combo->model());
        w = combo;
    } else if (k == QLatin1String("list")) {
        auto* table = new QTableWidget(parent);
        table->verticalHeader()->setVisible(false);
        w = table;
    } else if (k == QLatin1String("tab")) {
        w = new QTabBar(parent);
    } else if (k == QLatin1String("listbox")) {
        auto* list = new QListWidget(parent);
        FitOnItemChanges(list, list->model());
        w = list;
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
    const QSize size(DialogUnitsX(tpl.units.width()), DialogUnitsY(tpl.units.height()));
    window->resize(size);
    QPoint begin(size.width(), size.height());
    QPoint end(0, 0);
    for (const ControlTemplate& c : tpl.controls) {
        const QRect r = DialogUnitsToPixels(c.units);
        begin = QPoint(std::min(begin.x(), r.x()), std::min(begin.y(), r.y()));
        end = QPoint(std::max(end.x(), r.x() + r.width()), std::max(end.y(), r.y() + r.height()));
        BuildControl(c, window);
    }
    // The margin the template leaves right of and below its controls: what
    // the window keeps when its contents grow, however large it was made.
    window->setProperty(kFitMarginProperty, QSize(std::max(0, size.width() - end.x()), std::max(0, size.height() - end.y())));
    if (!tpl.controls.empty()) window->setProperty(kFitLeadProperty, QPoint(std::max(0, begin.x()), std::max(0, begin.y())));
}

// --- texts that fit -------------------------------------------------------------

namespace {

// The width and height a text takes in a font (several lines when it holds
// line breaks).
QSize TextSize(const QFontMetrics& fm, const QString& text)
{
    if (!text.contains(u'\n')) return QSize(TextWidth(fm, text), fm.height());
    return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, text).size();
}

// What a button's style keeps around its text at its present size: the
// control's size less the rectangle its text is drawn in.
QSize ButtonTextInset(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
    }
    const QRect inner = button->style()->subElementRect(contents, &option, button);
    return QSize(std::max(0, button->width() - inner.width()), std::max(0, button->height() - inner.height()));
}

// The combo box's field for its text, at its present size.
QRect ComboTextField(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
}

// A line edit draws its text two pixels in from its contents on each side
// and needs one more for the caret.
constexpr int kLineEditTextSlack = 2 * 2 + 1;
// A drop-down list draws its text one pixel in from its field on each side.
constexpr int kDropListTextSlack = 2;

}  // namespace

int ItemTextMargin(const QWidget* view)
{
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

int LineEditWidthFor(const QLineEdit* edit, const QString& text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return TextWidth(edit->fontMetrics(), text) + kLineEditTextSlack + margins.left() + margins.right() +
           (edit->width() - contents.width());
}

int TextWidth(const QFontMetrics& fm, const QString& text)
{
    // Glyph advances are fractional: a text is drawn over the whole of its
    // last pixel, which the rounded advance may leave out.
    return static_cast<int>(std::ceil(QFontMetricsF(fm).horizontalAdvance(text)));
}

QSize TextFitSize(const QWidget* control)
{
    if (!control) return {};
    const QFontMetrics fm = control->fontMetrics();
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->text().isEmpty()) return {};
        return label->sizeHint();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        if (button->text().isEmpty()) return {};
        QString text = button->text();
        text.remove(u'&');
        return TextSize(fm, text) + ButtonTextInset(button);
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        if (group->title().isEmpty()) return {};
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.rect = QRect(0, 0, 1 << 20, group->height());
        const QRect title =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // As much room after the title as before it.
        return QSize(title.right() + 1 + std::max(title.left(), kFitGap), title.bottom() + 1);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, TextWidth(fm, combo->itemText(i)));
        // An edit field the operator types into is no text of the program's
        // own; a read-only one shows what the program put there.
        if (combo->isEditable() && combo->lineEdit() && combo->lineEdit()->isReadOnly())
            widest = std::max(widest, TextWidth(fm, combo->currentText()));
        if (widest == 0) return {};
        const QRect field = ComboTextField(combo);
        const int slack = combo->isEditable() ? kLineEditTextSlack : kDropListTextSlack;
        return QSize(widest + slack + combo->width() - field.width(), combo->height());
    }
    if (auto* list = qobject_cast<const QListWidget*>(control)) {
        int widest = 0;
        int rows = 0;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            widest = std::max(widest, TextWidth(fm, item->text()) + ItemTextMargin(list));
            rows += std::max(list->sizeHintForRow(i), 0);
        }
        if (widest == 0) return {};
        int width = widest + 2 * list->frameWidth();
        if (rows > list->height() - 2 * list->frameWidth())
            width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        return QSize(width, list->height());
    }
    return {};
}

namespace {

// The controls that fitting moves: those a template built (they carry an
// id). Child windows are placed by their owners and internal widgets of Qt
// controls by the controls.
bool IsTemplateControl(const QWidget* w) { return w && !w->isWindow() && ControlIdOf(w) != 0; }

// A widget whose size fitting may change: a template control or the window
// of a window object (a page inside a tab control or a main window).
bool IsPlaced(const QWidget* w) { return w && (IsTemplateControl(w) || (!w->isWindow() && CWnd::FromWidget(w))); }

// Group boxes and frames hold the controls drawn inside them: those whose
// top-left corner and centre lie inside (a caption may reach past the edge).
bool Encloses(const QWidget* w, const QRect& r)
{
    if (!qobject_cast<const QGroupBox*>(w) && w->metaObject() != &QFrame::staticMetaObject) return false;
    const QRect g = w->geometry();
    return g != r && g.contains(r.topLeft()) && g.contains(r.center());
}

// The group boxes and frames among `among` that hold a rectangle.
std::vector<const QWidget*> EnclosersOf(const QRect& r, const std::vector<QWidget*>& among)
{
    std::vector<const QWidget*> out;
    for (const QWidget* w : among) {
        if (Encloses(w, r)) out.push_back(w);
    }
    return out;
}
std::vector<const QWidget*> EnclosersOf(const QWidget* w, const std::vector<QWidget*>& among)
{
    return EnclosersOf(w->geometry(), among);
}

std::vector<QWidget*> TemplateSiblings(const QWidget* control)
{
    std::vector<QWidget*> out;
    QWidget* parent = control->parentWidget();
    if (!parent) return out;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != control && IsTemplateControl(w)) out.push_back(w);
    }
    return out;
}

// The bottom-right corner of what a widget holds: its placed children.
QPoint ContentsEnd(const QWidget* parent)
{
    QPoint end(0, 0);
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !IsPlaced(w)) continue;
        const QRect g = w->geometry();
        end.setX(std::max(end.x(), g.x() + g.width()));
        end.setY(std::max(end.y(), g.y() + g.height()));
    }
    return end;
}

bool Overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

int g_fitDepth = 0;
constexpr int kMaxFitDepth = 64;

// Gives a top-level window a larger size; one of fixed size keeps a fixed
// size. A dialog already placed (on the screen, or moved to its place before
// it is shown, as over its owner) grows about its centre, so that it stays
// where it was put; another window keeps its top-left corner.
void ResizeWindow(QWidget* window, const QSize& size)
{
    const QSize before = window->size();
    if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(size);
    } else {
        window->setMinimumSize(window->minimumSize().expandedTo(size));
        window->resize(size);
    }
    if (window->windowType() != Qt::Dialog || !(window->isVisible() || window->testAttribute(Qt::WA_Moved))) return;
    const QSize grown = window->size() - before;
    QPoint to = window->geometry().topLeft() - QPoint(grown.width() / 2, grown.height() / 2);
    if (const QScreen* screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        to = QPoint(std::max(to.x(), room.left()), std::max(to.y(), room.top()));
    }
    window->setGeometry(QRect(to, window->size()));
}

// A top-level window wider than its controls and its template's margins
// (grown for its title) shares the room beyond them between its left and
// right margins as the template shares its own margins: controls centred in
// the template stay centred.
void SpreadOverWidth(QWidget* window)
{
    const QVariant lead = window->property(kFitLeadProperty);
    const QVariant trail = window->property(kFitMarginProperty);
    if (!lead.isValid() || !trail.isValid()) return;
    const int leftMargin = lead.toPoint().x();
    const int rightMargin = trail.toSize().width();
    int left = window->width();
    int right = 0;
    std::vector<QWidget*> placed;
    for (QObject* o : window->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !IsPlaced(w)) continue;
        placed.push_back(w);
        left = std::min(left, w->x());
        right = std::max(right, w->x() + w->width());
    }
    if (placed.empty()) return;
    const int beyond = window->width() - (right - left) - leftMargin - rightMargin;
    if (beyond <= 0) return;
    const int margins = leftMargin + rightMargin;
    const int to = leftMargin + (margins > 0 ? (beyond * leftMargin + margins / 2) / margins : beyond / 2);
    const int shift = to - left;
    if (shift == 0) return;
    for (QWidget* w : placed) w->move(w->x() + shift, w->y());
}

void Resize(QWidget* w, const QRect& to)
{
    w->setMinimumSize(w->minimumSize().expandedTo(to.size()));
    w->setGeometry(to);
}

void MakeRoom(QWidget* control, const QRect& old);

void MoveBy(QWidget* control, int dx, int dy)
{
    const QRect old = control->geometry();
    control->move(old.x() + dx, old.y() + dy);
    MakeRoom(control, old);
}

// The parent of a control that changed from `old` holds it with the margin
// its contents had.
void GrowParent(QWidget* control, const QPoint& marginBefore)
{
    QWidget* parent = control->parentWidget();
    if (!parent) return;
    QPoint margin(std::max(0, marginBefore.x()), std::max(0, marginBefore.y()));
    // A window made larger than its template keeps the template's margin.
    const QVariant drawn = parent->property(kFitMarginProperty);
    if (drawn.isValid()) {
        margin = QPoint(std::min(margin.x(), drawn.toSize().width()), std::min(margin.y(), drawn.toSize().height()));
    }
    const QPoint end = ContentsEnd(parent);
    const QSize need(end.x() + margin.x(), end.y() + margin.y());
    if (need.width() > parent->width() || need.height() > parent->height()) {
        const QSize size = parent->size().expandedTo(need);
        if (parent->isWindow()) {
            ResizeWindow(parent, size);
        } else if (IsPlaced(parent)) {
            GrowControl(parent, size);
        }
    }
    if (parent->isWindow()) SpreadOverWidth(parent);
}

// Everything around a control that changed from `old` to its present place
// makes room for it.
void MakeRoom(QWidget* control, const QRect& old)
{
    if (g_fitDepth > kMaxFitDepth) return;
    ++g_fitDepth;
    const QRect now = control->geometry();
    const int oldRight = old.x() + old.width();
    const int oldBottom = old.y() + old.height();
    const int nowRight = now.x() + now.width();
    const int nowBottom = now.y() + now.height();
    const std::vector<QWidget*> siblings = TemplateSiblings(control);

    // Enclosing group boxes and frames keep their margins.
    for (QWidget* s : siblings) {
        const QRect g = s->geometry();
        if (!Encloses(s, old)) continue;
        QPoint inner = old.bottomRight() + QPoint(1, 1);
        for (QWidget* other : siblings) {
            if (other != s && Encloses(s, other->geometry()))
                inner = QPoint(std::max(inner.x(), other->x() + other->width()), std::max(inner.y(), other->y() + other->height()));
        }
        // A group box keeps at least kFitGap around what it holds (a caption
        // may have reached past its edge); a frame the margin it had.
        const int least = qobject_cast<QGroupBox*>(s) ? kFitGap : 0;
        const QPoint margin(g.x() + g.width() - inner.x(), g.y() + g.height() - inner.y());
        QSize need(std::max(nowRight, inner.x()) + std::max(least, margin.x()) - g.x(),
                   std::max(nowBottom, inner.y()) + std::max(least, margin.y()) - g.y());
        if (nowRight <= oldRight) need.setWidth(g.width());
        if (nowBottom <= oldBottom) need.setHeight(g.height());
        GrowControl(s, need);
    }
    for (QWidget* s : siblings) {
        const QRect g = s->geometry();
        if (Encloses(s, old)) continue;  // done above
        const int left = g.x();
        const int top = g.y();
        const int right = left + g.width();
        const int bottom = top + g.height();
        if (nowRight > oldRight && left >= oldRight && Overlap(top, bottom, now.y(), nowBottom)) {
            // To the right: moves away, keeping its gap up to kFitGap.
            const int shift = nowRight + std::min(kFitGap, left - oldRight) - left;
            if (shift > 0) MoveBy(s, shift, 0);
        } else if (nowBottom > oldBottom && top >= oldBottom && Overlap(left, right, now.x(), nowRight)) {
            const int shift = nowBottom + std::min(kFitGap, top - oldBottom) - top;
            if (shift > 0) MoveBy(s, 0, shift);
        } else if (nowRight > oldRight && left == old.x() && right == oldRight && !Overlap(top, bottom, old.y(), oldBottom) &&
                   EnclosersOf(s, siblings) == EnclosersOf(old, siblings)) {
            // A column of controls (in the same group) widens together.
            GrowControl(s, QSize(now.width(), g.height()));
        }
    }
    --g_fitDepth;
}

}  // namespace

bool GrowControl(QWidget* control, const QSize& wanted)
{
    if (!control) return false;
    const QRect old = control->geometry();
    if (control->isWindow()) {
        if (wanted.width() <= old.width() && wanted.height() <= old.height()) return false;
        ResizeWindow(control, control->size().expandedTo(wanted));
        SpreadOverWidth(control);
        return true;
    }
    // A control given a maximum size grows no further.
    const QSize size = wanted.boundedTo(control->maximumSize());
    if (size.width() <= old.width() && size.height() <= old.height()) return false;
    QWidget* parent = control->parentWidget();
    QPoint marginBefore(0, 0);
    if (parent) {
        const QPoint end = ContentsEnd(parent);
        marginBefore = QPoint(parent->width() - end.x(), parent->height() - end.y());
    }
    QRect grown = old;
    const int dx = std::max(0, size.width() - old.width());
    const int dy = std::max(0, size.height() - old.height());
    auto* label = qobject_cast<QLabel*>(control);
    if (label && (label->alignment() & Qt::AlignRight) && parent) {
        // Right-aligned text grows to the left as far as the room there goes.
        int limit = 0;
        for (QWidget* s : TemplateSiblings(control)) {
            const QRect g = s->geometry();
            if (g.x() + g.width() <= old.x() && Overlap(g.y(), g.y() + g.height(), old.y(), old.y() + old.height()))
                limit = std::max(limit, g.x() + g.width() + kFitGap);
        }
        const int left = std::min(dx, std::max(0, old.x() - limit));
        grown.setLeft(old.x() - left);
        grown.setWidth(old.width() + dx);
    } else {
        grown.setWidth(old.width() + dx);
    }
    grown.setHeight(old.height() + dy);
    Resize(control, grown);
    if (!parent || g_fitDepth > kMaxFitDepth) return true;
    MakeRoom(control, old);
    GrowParent(control, marginBefore);
    return true;
}

namespace {

// A window with a frame shows its title in the frame's title bar, next to
// the frame's icon and buttons: it is made wide enough for both. The frame
// belongs to the window manager, so its part is an allowance of ten text
// lines' height (an icon, three buttons, their spacing and the frame's
// borders).
void FitWindowTitle(QWidget* window)
{
    if (!window->isWindow() || window->windowTitle().isEmpty()) return;
    if (window->windowFlags() & Qt::FramelessWindowHint) return;
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int need = TextWidth(fm, window->windowTitle()) + 10 * fm.height();
    GrowControl(window, QSize(need, window->height()));
}

}  // namespace

void FitControl(QWidget* control)
{
    if (control && control->isWindow()) return FitWindowTitle(control);
    const QSize need = TextFitSize(control);
    if (need.isValid()) GrowControl(control, need);
}

void FitDialogControls(QWidget* window)
{
    if (!window) return;
    FitWindowTitle(window);
    for (QObject* o : window->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (IsTemplateControl(w)) FitControl(w);
    }
}

QEvent::Type ControlTextChangedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void OnControlTextChanged(QWidget* control)
{
    if (!control) return;
    if (QWidget* parent = control->parentWidget()) {
        QEvent event(ControlTextChangedEvent());
        event.ignore();
        QCoreApplication::sendEvent(parent, &event);
        if (event.isAccepted()) return;
    }
    if (IsTemplateControl(control) || control->isWindow()) FitControl(control);
}
