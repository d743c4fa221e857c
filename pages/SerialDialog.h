#pragma once
// The connect dialog: the operator picks a serial port and a baud rate and
// opens the link, or closes the one that is open. The dialog never touches the
// link itself: it runs "OnDeviceConnected" through the controller and waits
// for the link event (type 1) to say what happened.
#include <string>

#include <QString>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/serial/DeviceUnit.h"

class QComboBox;
class QPushButton;

class CUISerialDialog : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 108;
    static constexpr UINT kHtmlId = 109;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    static constexpr int kPortComboId = 1015;
    static constexpr int kBaudComboId = 1014;
    static constexpr int kConnectId = 1009;
    static constexpr int kCancelId = 1010;
    // Slot of the control-key map that holds the connect button's key.
    static constexpr unsigned kConnectKeySlot = 1;
    // Event type of the link state and its values.
    static constexpr BroadcastType kLinkEvent = 1;
    static constexpr std::intptr_t kLinkFailed = -1;
    static constexpr std::intptr_t kLinkClosed = 0;
    static constexpr std::intptr_t kLinkConnected = 1;
    // Status line of a failed open.
    static constexpr int kFailureLine = 1;

    static const char* KeyConnect() { return "00000002.0005.0001"; }
    static const char* KeyDisconnect() { return "00000002.0005.0002"; }
    static const char* KeyTitle() { return "00000002.0005"; }
    static const char* KeyCancel() { return "00000002.0005.0003"; }
    static const char* KeyOpenFailed() { return "00000003.0005.0004"; }
    // The status line of a link that did not open: the port and why, as the
    // controller recorded them (KeyOpenFailed when it recorded nothing).
    static std::string OpenFailureLine(IController* controller);
    // Status lines of a port text that no link can be asked for.
    static const char* KeyPortTooLong() { return "00000006.0004.0003"; }
    static const char* KeyPortEmpty() { return "00000006.0004.0004"; }
    static const char* KeyPortControlCharacter() { return "00000006.0004.0005"; }
    // The longest port text (UTF-8 bytes) a link is asked for.
    static constexpr std::size_t kMaxPortBytes = _DeviceUnit::kPortNameUnits - 1;

    explicit CUISerialDialog(CWnd* parent = nullptr);
    ~CUISerialDialog() override;

    BOOL OnInitDialog() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    // Hands link and language events on to the dialog's window.
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Opens the link with the chosen port and baud rate, or closes the open
    // link; the button stays disabled until the link event arrives. A port
    // text that cannot be used is named on a status line and in the log, and
    // the dialog stays open for another choice.
    void OnButtonConnect();
    // The same request without any control (for pages that keep their own
    // port and baud boxes): 1 when the request was taken, else 0, and then
    // the dialog's window (when it has one) is told the link is closed; a
    // port text that cannot be used is named as by OnButtonConnect. With a
    // window to notify, the request's unit of work posts (kLinkUnitEnded,
    // ticket) to it when it has gone.
    int RequestConnect(std::string port, std::string baud, HWND notify = nullptr, unsigned ticket = 0);

    // Empties the combo box and adds the five baud rates; with a text, selects
    // the entry equal to it or the first one; without, selects nothing.
    static void FillBaudCombo(QComboBox* combo, const QString& text = QString());

    // Keeps the port and baud rate of the link the controller has open in
    // the settings file, for the next start. A port whose text the file
    // would not give back as it is (blanks at its ends) is not kept.
    static void RememberLink(IController* controller);
    // Fills a port box and a baud box: with the port and baud rate of the
    // link the controller uses or last used in this run when that port is a
    // path; otherwise with the port and baud rate the last connect kept in
    // the settings file (a port no list holds still offered as it was
    // typed); without them, with the controller's defaults.
    static void FillLinkBoxes(IController* controller, QComboBox* port, QComboBox* baud);

    QComboBox* PortCombo() const;
    QComboBox* BaudCombo() const;
    QPushButton* ConnectButton() const;

private:
    // Runs "OnDeviceConnected" synchronously with a unit of work for the link
    // change; answers what Execute answered.
    int RunConnectCommand(const std::string& port, const std::string& baud, HWND notify = nullptr,
                          unsigned ticket = 0);
    // False, with the reason on a status line and in the log, for a port
    // text the link cannot be asked for.
    bool AcceptPort(const std::string& port, const char* caller);
    // Remembers the connect button's key and shows its text when it has one.
    void SetConnectKey(const char* key);
};
