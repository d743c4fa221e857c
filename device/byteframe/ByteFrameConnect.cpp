// OnDeviceConnected: prepares the link settings for either radio family and
// asks the controller to open (or close) the link on a unit of work.
#include <string>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Link.h"
#include "core/serial/ProtocolManagerService.h"
#include "core/serial/Text.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "device/model/DataModel.h"
#include "device/recognise/UserProtocolManagerService.h"

namespace {

constexpr int kTextEdition = 9;

// Decodes UTF-8 into `out` (zero-terminated); false for bytes that are no
// UTF-8 or a text that does not fit.
bool Utf8ToUtf16(const std::string& text, char16_t* out, std::size_t capacity)
{
    std::size_t n = 0;
    auto put = [&](char16_t unit) {
        if (n + 1 >= capacity) return false;
        out[n++] = unit;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            if (!put(static_cast<char16_t>(0xD800 + (cp >> 10))) || !put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF))))
                return false;
        } else if (!put(static_cast<char16_t>(cp))) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    out[n] = u'\0';
    return true;
}

// The port name as UTF-16: device paths are UTF-8; other 8-bit text is GBK.
bool PortNameToWide(const std::string& port, char16_t* out, std::size_t capacity)
{
    if (Utf8ToUtf16(port, out, capacity)) return true;
    const int needed = Mul2WideByte(port.c_str(), static_cast<int>(port.size()), nullptr, 0);
    if (needed <= 0 || static_cast<std::size_t>(needed) + 1 > capacity) return false;
    Mul2WideByte(port.c_str(), static_cast<int>(port.size()), out, static_cast<int>(capacity));
    return true;
}

} // namespace

void DataModel::OnDeviceConnected(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    *result = -1;
    IController* controller = Controller();
    if (!controller || !items) return;

    // The command name, the port, the baud rate; none may be missing or too
    // long for its buffer.
    if (!items->HasMoreTokens()) return;
    items->NextToken();
    if (!items->HasMoreTokens()) return;
    const std::string port = items->NextToken();
    if (!items->HasMoreTokens()) return;
    const std::string baud = items->NextToken();
    if (port.empty() || baud.empty() || port.size() > byteproto::kMaxPortText || baud.size() > byteproto::kMaxBaudText)
        return;
    char16_t portName[_DeviceUnit::kPortNameUnits] = {};
    if (!PortNameToWide(port, portName, _DeviceUnit::kPortNameUnits)) return;

    _DeviceUnit current;
    controller->GetDeviceUnit(&current);

    // Framing of the link and the recogniser that cuts its frames. The
    // controller deletes the recogniser's factory once it has opened the link;
    // a toggle that closes the link needs none.
    const bool opening = controller->IsConnected() == 0;
    _serialagreementcluster attributes;
    attributes.Reset(0);
    PlacementnewConstructorBase* factory = nullptr;
    if (Edition() == kTextEdition) {
        attributes.SetHead("\n", 0);
        attributes.SetTail("\r\n", 2);
        if (opening)
            factory = new PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService>(
                &CreateUser4720KProtocolManagerService);
    } else {
        const char stx = 0x02;
        const char etx = 0x03;
        attributes.SetHead(&stx, 1);
        attributes.SetTail(&etx, 1);
        if (opening)
            factory = new PlacementnewConstructor<UserProtocolManagerService, ProtocolManagerService>(
                &CreateUserProtocolManagerService);
    }
    if (current.attributes) *current.attributes = attributes;

    auto* settings = new _DeviceUnit(current);
    settings->SetPortName(portName);
    settings->baudRate = static_cast<std::uint32_t>(byteproto::ParseNumber(baud));
    settings->factory = factory;

    // The unit of work owns the settings once it has taken them; a refused
    // commit leaves them (and the factory) here. Without a unit the toggle
    // runs at once and the settings stay ours (the factory is the
    // controller's once it connects).
    const int answer = controller->ToggleConnection(&settings, unit, false);
    if (!unit) {
        delete settings;
    } else if (answer == 0) {
        delete settings->factory;
        delete settings;
        return;
    }
    *result = 0;
}
