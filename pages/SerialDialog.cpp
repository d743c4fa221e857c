/*
 * Connect dialog that turns the operator's port and baud choice into an "OnDeviceConnected" script
 * for the controller. A click disables the button, checks the port text and runs the script. The
 * outcome comes back as a link broadcast, which OnBroadcast reposts to the dialog's own window.
 * OnUserMessage then shows the failure, or remembers the link and closes the dialog, and
 * re-enables the button in every case. The settings file keeps the last connected port and baud,
 * and FillLinkBoxes offers them until a link opens in this run.
 */
#include "pages/SerialDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QComboBox>
#include <QPushButton>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/CCommitAffair.h"
#include "core/app/EditionAccess.h"
#include "core/app/ServiceManager.h"
#include "core/controller/IController.h"
#include "core/serial/DeviceUnit.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/Log.h"
#include "core/serial/PortOpenFault.h"
#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "pages/OperationUnit.h"

namespace {

// The baud text is cut to this many characters; the port text is never cut.
constexpr int kMaxBaudCharacters = 31;
// Goes between the command name and each of its items.
constexpr char kItemSeparator[] = "\x04\x04";

// A text that holds the script's item separator (or any 0x04 byte) would
// change which items the command sees, so it is never put into a script.
bool FitsInScript(const std::string& text) { return text.find('\x04') == std::string::npos; }

// The only rates the baud box lists; a kept baud counts only when it is one of these.
constexpr const char* kBaudRates[] = {"9600", "19200", "38400", "57600", "115200"};

// Where the settings file keeps the last connected link. The port is a path
// and is kept as its UTF-8 bytes, unconverted.
constexpr char kLinkSection[] = "link";
constexpr char kPortKey[] = "port";
constexpr char kBaudKey[] = "baud";

// Both fields stay empty when the settings file is missing or lacks the entry.
struct KeptLink {
    std::string port;
    std::string baud;
};

KeptLink ReadKeptLink()
{
    KeptLink kept;
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    if (!settings) return kept;
    char value[1024] = {};
    // Each field is set only when its own Read succeeded.
    if (settings->Read(kLinkSection, kPortKey, value, sizeof value, "", nullptr)) kept.port = value;
    if (settings->Read(kLinkSection, kBaudKey, value, sizeof value, "", nullptr)) kept.baud = value;
    StopRemoteLogSystemService(settings);
    return kept;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// The connect key is set before the window exists, so the first ApplyLanguage already finds one.
CUISerialDialog::CUISerialDialog(CWnd* parent) : CUIBaseClassDialog(kTemplateId, kHtmlId, parent)
{
    SetBackgroundColor(kBackground);
    SetEdition(CurrentEditionCode());
    SetControlTextKey(kConnectKeySlot, KeyConnect());
}

CUISerialDialog::~CUISerialDialog() = default;

QComboBox* CUISerialDialog::PortCombo() const { return DlgItem<QComboBox>(kPortComboId); }
QComboBox* CUISerialDialog::BaudCombo() const { return DlgItem<QComboBox>(kBaudComboId); }
QPushButton* CUISerialDialog::ConnectButton() const { return DlgItem<QPushButton>(kConnectId); }

BOOL CUISerialDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    RegisterViewer();
    InitPage();
    PostApplyLanguage();
    return TRUE;
}

void CUISerialDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    FillLinkBoxes(m_pController, PortCombo(), BaudCombo());
    // A controller that already has a link open makes the button close it.
    const bool connected = m_pController && m_pController->IsConnected() != 0;
    SetControlTextKey(kConnectKeySlot, connected ? KeyDisconnect() : KeyConnect());
    ::PostMessage(m_hWnd, WM_USER_CALLBACK, kApplyLanguage, 0);
}

std::string CUISerialDialog::OpenFailureLine(IController* controller)
{
    std::u16string port;
    const int error = controller ? controller->LastOpenError(&port) : 0;
    // 0, whether no controller is there or it recorded no error, gives the plain failure line
    // without a port.
    if (error == 0) return KeyOpenFailed();
    const std::string path = Utf16ToUtf8(port);
    switch (PortOpenFaultOf(error)) {
    case PortOpenFault::NoSuchDevice:
        return KeyWithArguments("00000006.0009.0008", {path});
    case PortOpenFault::NoPermission:
        return KeyWithArguments("00000006.0009.0009", {path});
    case PortOpenFault::Busy:
        return KeyWithArguments("00000006.0009.0010", {path});
    case PortOpenFault::NotASerialPort:
        return KeyWithArguments("00000006.0009.0011", {path});
    case PortOpenFault::Other:
        break;
    }
    // Other, and any value the switch does not name, gives the generic line with the port and the
    // system's error text.
    return KeyWithArguments("00000006.0009.0012", {path, std::strerror(error)});
}

void CUISerialDialog::FillBaudCombo(QComboBox* combo, const QString& text)
{
    if (!combo) return;
    combo->clear();
    for (const char* rate : kBaudRates) combo->addItem(QString::fromLatin1(rate));
    // A null text selects nothing, while an empty but non-null text matches no rate and selects
    // the first one.
    if (text.isNull()) {
        combo->setCurrentIndex(-1);
        return;
    }
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // For example, "14400" is not listed, so "9600" at index 0 is selected.
    combo->setCurrentIndex(at >= 0 ? at : 0);
}

void CUISerialDialog::RememberLink(IController* controller)
{
    if (!controller) return;
    _DeviceUnit unit;
    controller->GetDeviceUnit(&unit);
    // The device unit holds the port as UTF-16; it is kept as UTF-8.
    const std::string port = Utf16ToUtf8(std::u16string(unit.portName));
    const std::string baud = std::to_string(unit.baudRate);
    // The settings file gives a value back without the blanks around it; it
    // refuses what would break its lines (line breaks, tags, brackets).
    bool kept = !port.empty() && !IsBlank(port.front()) && !IsBlank(port.back());
    // The service is only obtained for a port that can be kept, and the baud is written only after
    // the port was.
    IIOProxyService* settings = kept ? GetRemoteLogSystemService(GetSettingsFilePath()) : nullptr;
    kept = settings && settings->Write(kLinkSection, kPortKey, port.c_str(), nullptr) &&
           settings->Write(kLinkSection, kBaudKey, baud.c_str(), nullptr);
    // Stop is reached on every path, with a null pointer when no service was obtained.
    StopRemoteLogSystemService(settings);
    if (!kept) Log("Pelorn", {"the link's port ", LogPath(port), " is not kept in the settings file"});
}

void CUISerialDialog::FillLinkBoxes(IController* controller, QComboBox* port, QComboBox* baud)
{
    _DeviceUnit unit;
    // Without a controller the boxes show the default-constructed unit's port and rate.
    if (controller) controller->GetDeviceUnit(&unit);
    QString portText = QString::fromStdU16String(std::u16string(unit.portName));
    QString baudText = QString::number(unit.baudRate);
    // Until a link opens in this run, the controller holds its default, which
    // names no device here.
    if (!portText.startsWith(u'/')) {
        // A kept baud that is not offered, such as "14400", leaves the controller's rate in place
        // while the kept port is still used.
        const KeptLink kept = ReadKeptLink();
        if (!kept.port.empty()) {
            portText = QString::fromStdString(kept.port);
            const auto offered = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                              [&](const char* rate) { return kept.baud == rate; });
            if (offered != std::end(kBaudRates)) baudText = QString::fromLatin1(*offered);
        }
    }
    FillSerialPortCombo(port, portText);
    FillBaudCombo(baud, baudText);
}

// A key without a translation leaves that control's current text unchanged.
void CUISerialDialog::ApplyLanguage()
{
    bool found = false;
    const std::string key = GetControlTextKey(kConnectKeySlot);
    QString text = Translate(key.c_str(), &found);
    if (found) SetDlgItemText(kConnectId, text);
    text = Translate(KeyTitle(), &found);
    if (found) SetWindowText(text);
    text = Translate(KeyCancel(), &found);
    if (found) SetDlgItemText(kCancelId, text);
}

// The key is stored even when it has no translation, so a later ApplyLanguage can try again.
void CUISerialDialog::SetConnectKey(const char* key)
{
    SetControlTextKey(kConnectKeySlot, key);
    bool found = false;
    const QString text = Translate(key, &found);
    if (found) SetDlgItemText(kConnectId, text);
}

int CUISerialDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    // Runs on the sender's thread: only the number travels on.
    if (type == kLinkEvent || type == kApplyLanguage) PostToSelf(type, static_cast<LPARAM>(value));
    return 0;
}

BOOL CUISerialDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only button clicks are handled here; any other notification goes to the base dialog.
    if (HIWORD(wParam) != BN_CLICKED) return CUIBaseClassDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kConnectId:
        OnButtonConnect();
        return TRUE;
    case kCancelId:
        OnCancel();
        return TRUE;
    default:
        return CUIBaseClassDialog::OnCommand(wParam, lParam);
    }
}

// The checks run in order (empty, too long, control character), and the first one that fails names
// the reason.
bool CUISerialDialog::AcceptPort(const std::string& port, const char* caller)
{
    const char* key = nullptr;
    std::string why;
    if (port.empty()) {
        key = KeyPortEmpty();
        why = "no port name";
    } else if (port.size() > kMaxPortBytes) {
        key = KeyPortTooLong();
        why = "port name of " + std::to_string(port.size()) + " bytes, at most " + std::to_string(kMaxPortBytes) +
              " are taken";
    } else if (std::any_of(port.begin(), port.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        key = KeyPortControlCharacter();
        why = "port name holds a control character";
    }
    if (!key) return true;
    Log("Pelorn", (std::string(caller) + "(not connected: " + why + ")").c_str());
    ShowInfo(key, kFailureLine, 2);
    return false;
}

int CUISerialDialog::RunConnectCommand(const std::string& port, const std::string& baud, HWND notify, unsigned ticket)
{
    // A port or baud holding 0x04 is refused like a refused Execute, answering 0.
    if (!m_pController || !FitsInScript(port) || !FitsInScript(baud)) return 0;
    // For port /dev/ttyUSB0 and baud 9600 the script is OnDeviceConnected, separator,
    // /dev/ttyUSB0, separator, 9600.
    std::string script = std::string("OnDeviceConnected") + kItemSeparator + port + kItemSeparator + baud;
    char* text = script.data();
    // Without an owner the link result reaches every registered window.
    const int code = static_cast<int>(kLinkEvent);
    // With a window to notify, the unit also reports its end to that window with the ticket;
    // otherwise a plain unit without owner is used.
    CCommitAffair<_DeviceUnit>* unit = notify ? new OperationUnit<_DeviceUnit>(code, notify, kLinkUnitEnded, ticket)
                                              : new CCommitAffair<_DeviceUnit>(nullptr, code);
    const int answer = m_pController->Execute(&text, unit, true);
    // A refused request never committed the unit, so it is still ours.
    if (answer == 0) delete unit;
    return answer;
}

void CUISerialDialog::OnButtonConnect()
{
    // The button is enabled again only when OnUserMessage handles a link event, or right away for
    // a rejected port.
    if (QPushButton* button = ConnectButton()) button->setEnabled(false);
    // The port is a device path: it travels as UTF-8, whole (a path cut short
    // would name another file); the data model refuses one that is too long.
    const QComboBox* portCombo = PortCombo();
    const QComboBox* baudCombo = BaudCombo();
    // currentText().toStdString() gives UTF-8, so the port path reaches the script as typed.
    const std::string port = portCombo ? portCombo->currentText().toStdString() : std::string();
    const std::string baud =
        baudCombo ? baudCombo->currentText().left(kMaxBaudCharacters).toStdString() : std::string();
    if (!AcceptPort(port, "CUISerialDialog::OnButtonConnect")) {
        // As after a failed open: the operator may choose again.
        if (QPushButton* button = ConnectButton()) button->setEnabled(true);
        return;
    }
    // A refused request is posted as a closed link, which re-enables the button and closes the
    // dialog through OnOK.
    if (RunConnectCommand(port, baud) == 0) ::PostMessage(m_hWnd, WM_USER_CALLBACK, kLinkEvent, kLinkClosed);
}

int CUISerialDialog::RequestConnect(std::string port, std::string baud, HWND notify, unsigned ticket)
{
    // Answers 1 only when the port passes AcceptPort and Execute took the script.
    if (AcceptPort(port, "CUISerialDialog::RequestConnect") && RunConnectCommand(port, baud, notify, ticket) != 0) return 1;
    // Without a window nothing is there to be told.
    ::PostMessage(m_hWnd, WM_USER_CALLBACK, kLinkEvent, kLinkClosed);
    return 0;
}

LRESULT CUISerialDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // A non-zero answer from the base dialog means it handled the message, and nothing more is
    // done here.
    if (const LRESULT handled = CUIBaseClassDialog::OnUserMessage(wParam, lParam)) return handled;
    if (wParam == kApplyLanguage) {
        ApplyLanguage();
        return 0;
    }
    // Messages other than language and link events are ignored.
    if (wParam != kLinkEvent) return 0;
    QPushButton* button = ConnectButton();
    // A failed open keeps the dialog open with the reason; connected and closed both close it, and
    // any other value only re-enables the button.
    switch (lParam) {
    case kLinkFailed:
        ShowInfo(OpenFailureLine(m_pController).c_str(), kFailureLine, 2);
        break;
    case kLinkConnected:
        // The link is remembered before the dialog closes, while the controller still reports the
        // unit that opened.
        RememberLink(m_pController);
        SetConnectKey(KeyDisconnect());
        OnOK();
        break;
    case kLinkClosed:
        SetConnectKey(KeyConnect());
        OnOK();
        break;
    default:
        break;
    }
    if (button) button->setEnabled(true);
    return 0;
}
