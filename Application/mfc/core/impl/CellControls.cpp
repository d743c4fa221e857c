/*
 * Builds the cell windows' Qt controls and turns their signals and focus events into WM_COMMAND
 * notifications to the parent window. Each Create makes the widget, hands it to AttachControl, and
 * then connects the widget's signals to lambdas whose context is the control's CellControlWiring.
 * AttachControl hides the widget, gives it its id and geometry, and installs that wiring as its
 * event filter. OnDestroy or the destructor makes the wiring forget its window and schedules its
 * deletion, which also drops those connections, so a window that is going reports nothing more.
 */
#include "Application/mfc/core/impl/CellControls.h"

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "Application/mfc/core/stand-in/DialogTemplate.h"

// Carries the control's signals and focus events to its window object; once
// the window is destroyed it forgets the object and reports nothing.
class CellControlWiring final : public QObject {
public:
    explicit CellControlWiring(CCellControl* owner) : owner_(owner) {}

    void Report(UINT code)
    {
        // owner_ is read once, so a report that arrives after Forget goes nowhere.
        if (CCellControl* o = owner_) o->NotifyParent(code);
    }
    void Forget() { owner_ = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
        // A control's own pop-up list taking the keyboard is no focus change.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        // Focus moving into the control's own open list is ignored as well, so a combo box opening
        // its list reports no focus loss.
        if (OwnPopupOpen(watched)) return false;
        if (CCellControl* o = owner_) o->OnFocusChange(type == QEvent::FocusIn);
        // The event is never consumed, so the control still handles its own focus change.
        return false;
    }

private:
    // A pop-up window of the control itself is open (a combo box's list).
    static bool OwnPopupOpen(QObject* watched)
    {
        // True when the control is the active pop-up itself or one of its ancestors.
        for (QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget()) {
            if (w == watched) return true;
        }
        return false;
    }

    CCellControl* owner_;
};

namespace {

// Buttons whose check state only their owner changes.
class CellCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Left empty, so a click neither checks nor unchecks the box; only SetCheck changes the state.
    void nextCheckState() override {}
    // The whole window takes the click, not only the box and its caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class CellRadioButton final : public QRadioButton {
public:
    explicit CellRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
    {
        // With exclusivity off, Qt does not uncheck the other radio buttons of the same parent;
        // the list sets each state itself.
        setAutoExclusive(false);
    }

protected:
    // As for the check box, a click leaves the check state unchanged.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A combo box that says when its list is about to open.
class CellComboWidget final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> dropDown;

    void showPopup() override
    {
        // If the callback leads to this combo box being deleted, the QPointer becomes null and the
        // list is not opened on a dead widget.
        QPointer<CellComboWidget> self(this);
        if (dropDown) dropDown();
        if (self) QComboBox::showPopup();
    }
};

}  // namespace

// --- CCellControl ---------------------------------------------------------------

CCellControl::~CCellControl()
{
    // Does work only when OnDestroy has not already cut the wiring. It makes the same cut for an
    // object that goes without it.
    if (wiring_) {
        wiring_->Forget();
        wiring_->deleteLater();
        wiring_ = nullptr;
    }
}

QObject* CCellControl::Wiring() const { return wiring_; }

void CCellControl::AttachControl(QWidget* widget, int id, UINT style, const RECT& rect)
{
    style_ = style;
    SetControlId(widget, id);
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    widget->hide();  // explicitly hidden: showing the parent leaves it hidden
    AttachWidget(widget, id);
    ownsWidget_ = true;
    // The wiring has no Qt parent, so only OnDestroy and the destructor end its life.
    wiring_ = new CellControlWiring(this);
    widget->installEventFilter(wiring_);
}

void CCellControl::OnDestroy()
{
    if (wiring_) {
        wiring_->Forget();
        if (widget_) widget_->removeEventFilter(wiring_);
        wiring_->deleteLater();  // it may be delivering the signal that led here
        wiring_ = nullptr;
    }
}

void CCellControl::NotifyParent(UINT code)
{
    CWnd* parent = GetParent();
    if (!parent) return;
    // With id 2001 and CBN_DROPDOWN (7), wParam is 7 << 16 | 2001 = 460753 and lParam is this
    // window's handle; an id above 0xFFFF would spill into the code word.
    parent->SendCommand(MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID()), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CCellControl::OnFocusChange(bool gained)
{
    // Focus changes are dropped while any QuietScope is open; scopes nest through the count.
    if (quiet_ > 0) return;
    NotifyParent(FocusCode(gained));
}

// --- CEdit ------------------------------------------------------------------------

BOOL CEdit::Create(UINT style, const RECT& rect, QWidget* parent, int id)
{
    if (HasWindow() || !parent) return FALSE;
    auto* edit = new QLineEdit(parent);
    edit->setAlignment((style & ES_CENTER) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    edit->setReadOnly((style & ES_READONLY) != 0);
    AttachControl(edit, id, style, rect);
    CellControlWiring* wiring = static_cast<CellControlWiring*>(Wiring());
    // textChanged also fires for text set by the program, so the parent gets EN_CHANGE for text it
    // set itself.
    QObject::connect(edit, &QLineEdit::textChanged, wiring, [wiring] { wiring->Report(EN_CHANGE); });
    return TRUE;
}

QLineEdit* CEdit::Edit() const { return qobject_cast<QLineEdit*>(widget_.data()); }

void CEdit::SetSel(int start, int end)
{
    QLineEdit* edit = Edit();
    if (!edit) return;
    const int length = static_cast<int>(edit->text().size());
    if (end < 0 || end > length) end = length;
    // With text "abc", SetSel(1, 0xFFFF) selects "bc", and SetSel(-1, -1) puts the caret at 3 with
    // nothing selected.
    if (start < 0 || start > length) start = length;
    if (start == end) {
        edit->setCursorPosition(end);
    } else {
        edit->setSelection(start, end - start);
    }
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    QLineEdit* edit = Edit();
    if (!edit) return FALSE;
    edit->setReadOnly(readOnly != FALSE);
    return TRUE;
}

BOOL CEdit::IsReadOnly() const
{
    QLineEdit* edit = Edit();
    return edit && edit->isReadOnly();
}

// --- CButton ------------------------------------------------------------------------

BOOL CButton::Create(const QString& caption, UINT style, const RECT& rect, QWidget* parent, int id)
{
    if (HasWindow() || !parent) return FALSE;
    QAbstractButton* button = nullptr;
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
        button = new CellCheckBox(caption, parent);
        break;
    case BS_RADIOBUTTON:
        button = new CellRadioButton(caption, parent);
        break;
    default: {
        auto* push = new QPushButton(caption, parent);
        // Auto-default off, so the button does not become a dialog's default button when it takes
        // the focus.
        push->setAutoDefault(false);
        button = push;
        break;
    }
    }
    AttachControl(button, id, style, rect);
    CellControlWiring* wiring = static_cast<CellControlWiring*>(Wiring());
    // clicked is not emitted by setChecked, so SetCheck reports no BN_CLICKED.
    QObject::connect(button, &QAbstractButton::clicked, wiring, [wiring] { wiring->Report(BN_CLICKED); });
    return TRUE;
}

QAbstractButton* CButton::Button() const { return qobject_cast<QAbstractButton*>(widget_.data()); }

int CButton::GetCheck() const
{
    QAbstractButton* button = Button();
    if (!button || !button->isCheckable()) return BST_UNCHECKED;
    // Only a check box can be partially checked; a push button is not checkable and has already
    // answered BST_UNCHECKED.
    if (auto* box = qobject_cast<QCheckBox*>(button); box && box->checkState() == Qt::PartiallyChecked) {
        return BST_INDETERMINATE;
    }
    return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int state)
{
    QAbstractButton* button = Button();
    if (!button || !button->isCheckable()) return;
    // Any state other than BST_CHECKED, BST_INDETERMINATE included, unchecks the button.
    button->setChecked(state == BST_CHECKED);
}

// --- CComboBox ------------------------------------------------------------------------

BOOL CComboBox::Create(UINT style, const RECT& rect, QWidget* parent, int id)
{
    if (HasWindow() || !parent) return FALSE;
    auto* combo = new CellComboWidget(parent);
    // Only CBS_DROPDOWNLIST (3) makes a list-only box; CBS_DROPDOWN and any other type value give
    // an editable one.
    combo->setEditable((style & CBS_TYPEMASK) != CBS_DROPDOWNLIST);
    // Text typed into the edit field and confirmed with Enter is not added to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    AttachControl(combo, id, style, rect);
    CellControlWiring* wiring = static_cast<CellControlWiring*>(Wiring());
    // dropDown is a plain function and not a Qt connection, so deleting the wiring does not cut
    // it. The QPointer turns a call after that deletion into nothing.
    QPointer<CellControlWiring> guard(wiring);
    combo->dropDown = [guard] {
        if (guard) guard->Report(CBN_DROPDOWN);
    };
    // activated fires only for the operator's choice and not for setCurrentIndex, so SetCurSel
    // reports no CBN_SELCHANGE.
    QObject::connect(combo, &QComboBox::activated, wiring, [wiring] { wiring->Report(CBN_SELCHANGE); });
    if (QLineEdit* edit = combo->lineEdit()) {
        // textEdited, unlike textChanged, ignores changes made by the program, such as
        // setEditText.
        QObject::connect(edit, &QLineEdit::textEdited, wiring, [wiring] { wiring->Report(CBN_EDITCHANGE); });
    }
    return TRUE;
}

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(widget_.data()); }

QLineEdit* CComboBox::EditField() const
{
    QComboBox* combo = Combo();
    return combo ? combo->lineEdit() : nullptr;
}

int CComboBox::ResetContent()
{
    if (QComboBox* combo = Combo()) combo->clear();
    return 0;
}

int CComboBox::AddString(const QString& text)
{
    QComboBox* combo = Combo();
    if (!combo) return -1;
    combo->addItem(text);
    // The list gives the item room in its column.
    OnControlTextChanged(combo);
    // addItem appends, so the new item is the last one.
    return combo->count() - 1;
}

int CComboBox::GetCount() const
{
    QComboBox* combo = Combo();
    return combo ? combo->count() : 0;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* combo = Combo();
    if (!combo) return -1;
    if (index < 0 || index >= combo->count()) {
        // Any other index outside the list leaves the selection as it is. -1 also empties the text
        // of an editable box.
        if (index == -1) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable()) combo->setEditText(QString());
        }
        return -1;
    }
    combo->setCurrentIndex(index);
    return index;
}

int CComboBox::GetCurSel() const
{
    QComboBox* combo = Combo();
    return combo ? combo->currentIndex() : -1;
}

QString CComboBox::GetLBText(int index) const
{
    QComboBox* combo = Combo();
    return combo && index >= 0 && index < combo->count() ? combo->itemText(index) : QString();
}

LRESULT CComboBox::OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KILLFOCUS) {
        // Reported directly rather than through OnFocusChange, so an open QuietScope does not hold
        // back this CBN_KILLFOCUS.
        NotifyParent(CBN_KILLFOCUS);
        return 0;
    }
    return CCellControl::OnPostedMessage(message, wParam, lParam);
}
