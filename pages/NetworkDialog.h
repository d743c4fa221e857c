#pragma once
// The network page: the server type and the seven server fields (mount
// point, address, port, user, password, APN, agent). Each server type carries
// a text in the resource package that says which fields it uses and which the
// operator may change; the page shows, hides, locks and re-arranges its fields
// by that text and records the result in the network-field flags, which the
// network write reads to decide what it sends.
//
// Every change of an edit runs the validating exchanges of all seven fields:
// a field whose text breaks its rule gets its last accepted text back at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>
#include <QString>

#include "device/record/DeviceData.h"
#include "pages/ParameterPage.h"

class QComboBox;
class QLineEdit;

class CUINetworkDialog : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 136;
    static constexpr UINT kHtmlId = 140;
    static constexpr COLORREF kBackground = 0xF4E6CF;

    // Controls.
    static constexpr int kGroupId = 1046;
    static constexpr int kServerTypeCaptionId = 1173;
    static constexpr int kServerTypeId = 1047;
    static constexpr int kMountpointId = 1067;
    static constexpr int kMountpointCaptionId = 1161;
    static constexpr int kAddressId = 1064;
    static constexpr int kAddressCaptionId = 1160;
    static constexpr int kPortId = 1065;
    static constexpr int kPortCaptionId = 1163;
    static constexpr int kUserId = 1069;
    static constexpr int kUserCaptionId = 1162;
    static constexpr int kPasswordId = 1070;
    static constexpr int kPasswordCaptionId = 1164;
    static constexpr int kApnId = 1072;
    static constexpr int kApnCaptionId = 1165;
    static constexpr int kAgentId = 1071;
    static constexpr int kAgentCaptionId = 1166;

    // Events this page answers and reports.
    static constexpr BroadcastType kLanguageChanged = kApplyLanguage;
    static constexpr BroadcastType kCollectRequest = kCollectRequestEvent;
    static constexpr BroadcastType kReloadPages = kReloadPagesEvent;
    static constexpr BroadcastType kNetworkRead = 27;
    static constexpr BroadcastType kNetworkWritten = 28;
    static constexpr BroadcastType kNetworkCollected = 29;

    // One place a slot-taking field can occupy: its caption's and its edit's
    // rectangles in the page's client coordinates.
    struct LayoutSlot {
        QRect caption;
        QRect edit;
    };

    // What a validating exchange works on. saving: the control's text is
    // taken into the field (a change by the operator); loading: the field's
    // text is put into the control.
    struct DataExchange {
        CWnd* dialog = nullptr;
        bool saving = true;
    };

    // The validating exchanges. Each matches the field's 8-bit (GBK) text,
    // whole, against its rule; a refused non-empty text is replaced by the
    // previous one, an empty one stays empty; the field's text is then
    // written into the control when it differs. Answers whether the text
    // passed. maxLength counts bytes of the 8-bit text; -1 means "one or more".
    static bool DDX_TextNoBlanks(DataExchange& dx, int id, QString& text, int maxLength);
    // Up to five digits, and no more than 65535.
    static bool DDX_TextPort(DataExchange& dx, int id, QString& text);
    // ASCII letters and digits, at most maxLength.
    static bool DDX_TextAlnum(DataExchange& dx, int id, QString& text, int maxLength);
    // The steps every validating exchange takes, for a pattern (8-bit
    // ECMAScript) and an optional upper bound of the number the text reads
    // as (-1: none).
    static bool DDX_Validated(DataExchange& dx, int id, QString& text, const std::string& pattern, long maxNumber);
    // Runs one exchange on an edit, putting the selection one character back
    // when it refused the text (the caret returns where the refused change
    // began).
    static bool ExchangeWithSelectionFix(CWnd* dialog, int id, const std::function<bool()>& exchange);

    explicit CUINetworkDialog(CWnd* parent = nullptr);
    ~CUINetworkDialog() override;

    BOOL OnInitDialog() override;
    void RegisterViewer() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Record to controls, controls to record.
    void FillFromRecord(DeviceData& data);
    void StoreToRecord(DeviceData& data);
    // Stores the page and answers the collection pass (always).
    void OnCollectRequest() override;

    // Fills the server-type combo from the allowed types and lays the fields
    // out for the first one; every network-field flag becomes 1.
    void FillServerTypeCombo(QComboBox* combo, ModelCapabilities& capabilities);
    // Shows, hides, locks and places the fields by the text of server type i.
    void ApplyServerTypeLayout(int index);
    // The validating exchanges of all fields (saving: the operator's texts
    // into the fields). Answers whether every field passed.
    bool UpdateData(bool saving = true);

    const std::vector<LayoutSlot>& LayoutSlots() const { return slots_; }

private:
    void ReloadPage(bool toRecord) override;
    void CaptureLayoutSlots();
    void OnEditChange();
    void OnSelChangeServerType();
    QComboBox* ServerTypeCombo() const;
    QLineEdit* Edit(int id) const;

    std::vector<LayoutSlot> slots_;
    // The last accepted text of each field.
    QString mountpoint_;
    QString address_;
    QString port_;
    QString user_;
    QString password_;
    QString apn_;
    QString agent_;
};
