#pragma once
// The personality tab of both model pages: protocol type, air baud rate,
// serial baud rate, transmit power level, transceiver mode and FEC, each a
// drop-down list of what the installed package allows. The chosen air baud
// rate travels to the channel page (event 21); the channel page's bandwidth
// picks an air baud rate here (event 20).
#include <string>

#include "device/record/DeviceData.h"
#include "pages/ParameterPage.h"

class QComboBox;

class CUIPersoalityDialog : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 110;
    static constexpr UINT kHtmlResourceId = 111;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    // The edition of the 4720K terminal, which has no power level and no
    // transceiver mode.
    static constexpr int kEdition4720K = kEditionTextTerminal;

    enum ControlId : int {
        kProtocolTypeCombo = 1017,
        kLinkRateCombo = 1018,
        kUartRateCombo = 1019,
        kPowerLevelCombo = 1020,
        kGroupBox = 1021,
        kProtocolTypeCaption = 1022,
        kLinkRateCaption = 1023,
        kUartRateCaption = 1024,
        kPowerLevelCaption = 1025,
        kTransceiverModeCaption = 1026,
        kTransceiverModeCombo = 1027,
        kFecCaption = 1028,
        kFecCombo = 1029,
    };

    static constexpr unsigned kPersonalityReadEvent = 8;
    static constexpr unsigned kPersonalityWrittenEvent = 10;
    static constexpr unsigned kPersonalityCollectedEvent = 15;
    static constexpr unsigned kChannelToPersonalityEvent = 20;
    static constexpr unsigned kPersonalityToChannelEvent = 21;

    explicit CUIPersoalityDialog(CWnd* parent = nullptr);
    ~CUIPersoalityDialog() override;

    BOOL OnInitDialog() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Record to page: each list selects the option carrying the record's
    // value, or nothing when none does.
    void FillFromRecord(DeviceData& record);
    // Page to record: the chosen options' values, the mask of every protocol
    // on offer and FEC. Never fails.
    bool StoreToRecord(DeviceData& record);
    void OnCollectRequest() override;
    // A protocol type chosen by the operator: the air baud rates it allows,
    // the first of them into the record, its name to the channel page.
    void OnProtocolChange();
    void OnLinkRateChange();
    // Event 20: selects the first air baud rate that the named bandwidth
    // lists and this page offers.
    void SelectLinkRateForBandwidth(const std::string& bandwidthName);
    // The personality values a read starts from.
    static void ResetPersonality(DeviceParameters& parameters);

private:
    void ReloadPage(bool toRecord) override;
    void FillOptionCombo(int id, const OptionList& list, int editableFlag);
    void RefreshLinkRates();
    void PostLinkRateText();
    void SelectFec(int pec);
    // Selects the first option whose device value is `value`; none clears
    // the selection.
    void SelectByValue(int id, const OptionList& list, int value);
    void OnReadReply(const class TextTokenizer* copy);
    int ReplyKind() const { return GetEdition() == kEdition4720K ? 2 : 1; }
    QComboBox* Combo(int id) const;
};
