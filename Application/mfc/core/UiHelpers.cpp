#include "Application/mfc/core/UiHelpers.h"

#include <vector>

#include <QComboBox>

#include "core/serial/Paths.h"

// Until the serial library provides the port list, a build without it lists
// no ports instead of failing to link.
extern int GetSerialPorts(char* out, int size) __attribute__((weak));

namespace {

SerialPortLister& Lister()
{
    static SerialPortLister lister;
    return lister;
}

}  // namespace

void SetSerialPortLister(SerialPortLister lister) { Lister() = std::move(lister); }

void FillSerialPortCombo(QComboBox* combo, const QString& port)
{
    if (!combo) return;
    combo->clear();
    std::vector<char> list(4096, 0);
    const int size = static_cast<int>(list.size()) - 1;  // always zero-terminated
    int filled = 0;
    if (Lister()) {
        filled = Lister()(list.data(), size);
    } else if (&GetSerialPorts != nullptr) {
        filled = GetSerialPorts(list.data(), size);
    }
    if (filled) {
        // Zero-terminated entries, each a name followed by ':'; an empty
        // entry ends the list. Text after an entry's last ':' is no name.
        std::size_t at = 0;
        while (at < list.size() && list[at] != '\0') {
            const std::string entry(list.data() + at);
            at += entry.size() + 1;
            const std::size_t colon = entry.rfind(':');
            if (colon == std::string::npos) continue;
            combo->addItem(QString::fromUtf8(entry.data(), static_cast<int>(colon)));  // paths are UTF-8
        }
    }
    if (!port.isNull() && combo->count() > 0) {
        const int at = combo->findText(port, Qt::MatchExactly);
        combo->setCurrentIndex(at >= 0 ? at : 0);
    }
}

const char* StatusKeyReading() { return "00000006.0001.0006"; }
const char* StatusKeyReadSucceeded() { return "00000006.0001.0007"; }
const char* StatusKeyReadFailed() { return "00000006.0001.0008"; }
const char* StatusKeyWriting() { return "00000002.0001.0001"; }
const char* StatusKeyWriteSucceeded() { return "00000006.0001.0002"; }
const char* StatusKeyWriteFailed() { return "00000006.0001.0003"; }
const char* StatusKeyImporting() { return "00000006.0001.0016"; }
const char* StatusKeyImportDone() { return "00000006.0001.0017"; }
const char* StatusKeyExporting() { return "00000006.0001.0014"; }
const char* StatusKeyExportDone() { return "00000006.0001.0015"; }
