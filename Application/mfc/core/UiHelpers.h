#pragma once
// Small helpers of the windows: the serial-port combo box, the language keys
// of the model pages' status lines, and a re-entry guard for refreshes.
#include <functional>

#include <QString>

class QComboBox;

// The port list as one zero-terminated text, each name followed by ':';
// non-zero when filled (the serial library's GetSerialPorts by default).
using SerialPortLister = std::function<int(char16_t* out, int size)>;
// Replaces the lister (an empty function restores the default). Tests use it
// to give a known port list.
void SetSerialPortLister(SerialPortLister lister);

// Empties the combo box and fills it with the ports present, in list order;
// selects the entry equal to port. A port that is a path ('/' first) and not
// listed (a pseudo-terminal, a name typed by the operator) stays as the text
// of an editable box, so that it is the port used next; any other port
// selects the first entry. Nothing happens for a null combo box.
void FillSerialPortCombo(QComboBox* combo, const QString& port = QString());

// Language keys of the model pages' status lines.
const char* StatusKeyReading();
const char* StatusKeyReadSucceeded();
const char* StatusKeyReadFailed();
const char* StatusKeyWriting();
const char* StatusKeyWriteSucceeded();
const char* StatusKeyWriteFailed();
const char* StatusKeyImporting();
const char* StatusKeyImportDone();
const char* StatusKeyExporting();
const char* StatusKeyExportDone();

// A re-entry guard for one thread: neither atomic nor blocking.
class ReentryFlag {
public:
    // Succeeds only when free, and then holds the flag.
    bool TryEnter()
    {
        if (count_ != 0) return false;
        count_ = 1;
        return true;
    }
    void Leave() { --count_; }
    bool IsHeld() const { return count_ != 0; }

private:
    int count_ = 0;
};

class ReentryGuard {
public:
    explicit ReentryGuard(ReentryFlag* flag) : flag_(flag), entered_(flag && flag->TryEnter()) {}
    ~ReentryGuard()
    {
        if (entered_) flag_->Leave();
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    ReentryFlag* flag_;
    bool entered_;
};
