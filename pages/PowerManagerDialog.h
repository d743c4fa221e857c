#pragma once
// The power tab of the 4730P model page: the low-voltage alarm threshold and
// the wireless-data-sending voltage (volts, kept as text in the record), and
// the switch that turns the radio's input-voltage calibration on and off.
#include <cstdint>
#include <string>

#include <QString>

#include "Application/mfc/core/ImageButtonUI.h"
#include "pages/ParameterPage.h"

class QLineEdit;
class IRadioOperationGate;
struct DeviceData;

class CUIPowerManagerDialog : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 135;
    static constexpr UINT kHtmlResourceId = 139;
    static constexpr COLORREF kBackground = 0xF4E6CF;

    enum ControlId : int {
        kVoltageGroup = 1038,
        kLowVoltageAlarmEdit = 1039,
        kSendingVoltageEdit = 1040,
        kLowVoltageAlarmCaption = 1041,
        kSendingVoltageCaption = 1042,
        kCalibrationCaption = 1043,
        kCalibrationButton = 1074,
    };

    // Events this page takes part in.
    static constexpr unsigned kPowerReadEvent = 22;
    static constexpr unsigned kPowerWrittenEvent = 23;
    static constexpr unsigned kPowerCollectedEvent = 24;
    static constexpr unsigned kCalibrationFinishedEvent = 25;
    static constexpr unsigned kCalibrationWrittenEvent = 26;

    // Every typed change of a voltage must match this (GBK text, ECMAScript).
    static const char* const kVoltagePattern;

    explicit CUIPowerManagerDialog(CWnd* parent = nullptr);
    ~CUIPowerManagerDialog() override;

    BOOL OnInitDialog() override;
    void RegisterViewer() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Record to page: both texts into their edits (each passes the typing
    // check like a typed change).
    void FillFromRecord(DeviceData& record);
    // Page to record when both voltages are valid: the alarm above the
    // sending voltage, both within "09.0" to "16.0" (compared as texts).
    // False stores nothing.
    bool StoreToRecord(DeviceData& record);
    // The collection pass before a write: answers 24, or refuses with a
    // status line.
    void OnCollectRequest() override;
    // Asks the radio to switch the calibration to the other state. The
    // switch takes no click while its request is in flight, nor while the
    // model page runs another radio operation (that press is refused with a
    // status line); a request that fails says so on a status line.
    void OnButtonCalibrate();
    void SetCalibrationActive(int state);
    int CalibrationState() const { return calibration_; }
    bool CalibrationInFlight() const { return calibrating_; }
    // The model page's one radio operation, which a calibration takes part
    // in (none for a page on its own).
    void SetOperationGate(IRadioOperationGate* gate) { gate_ = gate; }

    // Posted by the calibration's unit of work as it goes (lParam: the
    // request number).
    static constexpr WPARAM kCalibrationUnitEnded = 0x412;

    // The calibration script for the value v: "OnWriteInputVoltageCal" 04 04
    // "OnCalibrateInputVoltage" 17 17 v 04 04 "26".
    static std::string CalibrationScript(int value);

private:
    void ReloadPage(bool toRecord) override;
    // EN_CHANGE of a voltage edit: refuses a change that breaks the pattern.
    void CheckVoltageText(QLineEdit* edit, QString& lastAccepted);
    // EN_KILLFOCUS: two integer digits, a point and one decimal.
    void NormalizeVoltageText(QLineEdit* edit);
    QLineEdit* Edit(int id) const;
    // The calibration request in flight has ended: the switch takes clicks
    // again; a request the radio did not confirm is reported, by the finish
    // value of its command (outcome) when the link was closed or lost under it.
    void EndCalibration(bool confirmed, std::intptr_t outcome = 0);

    int calibration_ = 0;
    IRadioOperationGate* gate_ = nullptr;
    bool calibrating_ = false;
    bool confirmed_ = false;
    int requested_ = 0;
    unsigned request_ = 0;
    unsigned gateTicket_ = 0;
    CImageButtonUI calibrationButton_{1};
    QString lastAlarmText_;
    QString lastSendingText_;
};
