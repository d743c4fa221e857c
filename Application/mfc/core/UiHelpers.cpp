/*
 * Fills serial-port combo boxes from a replaceable port lister and gives out fixed language keys
 * for the model pages' status lines. The lister lives in one function-local static, so
 * SetSerialPortLister changes what every later FillSerialPortCombo call uses. An empty lister
 * makes the fill fall back to GetSerialPorts.
 */
#include "Application/mfc/core/UiHelpers.h"

#include <vector>

#include <QComboBox>

#include "core/serial/Paths.h"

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
    std::vector<char16_t> list(1024, 0);
    // One slot is kept back from the lister, so a lister that fills every slot it is given still
    // leaves the final zero that fromUtf16 stops at.
    const int size = static_cast<int>(list.size()) - 1;  // always zero-terminated
    const int filled = Lister() ? Lister()(list.data(), size) : GetSerialPorts(list.data(), size);
    if (filled) {
        // Every name ends with ':'; text after the last ':' is no name.
        const QString all = QString::fromUtf16(list.data());
        const QStringList names = all.split(u':');
        // For "COM1:COM3:" the split gives "COM1", "COM3" and an empty last part, and the loop
        // adds only the first two; a text without ':' adds nothing.
        for (int i = 0; i + 1 < names.size(); ++i) combo->addItem(names[i]);
    }
    if (port.isNull()) return;
    const int at = combo->findText(port, Qt::MatchExactly);
    if (at < 0 && port.startsWith(u'/') && combo->isEditable()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(port);
    } else if (combo->count() > 0) {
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
