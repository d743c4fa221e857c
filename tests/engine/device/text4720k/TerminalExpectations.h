#pragma once
// What a read or write of the simulated terminal may end with when the line
// misbehaves: a read delivers only the terminal's own values (all three
// sections when it succeeds), a write succeeds only when the terminal holds
// every value written.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/device/text4720k/TextTerminalSession.h"

namespace textterminal {

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The sections of a clean read of the terminal's defaults.
inline const std::map<std::string, std::string>& OwnSections()
{
    static const std::map<std::string, std::string> sections{
        {"5", "cfg_firm V1.05\r\nsrev S2.10\r\ncfg_sern SN000001\r\ncfg_hard H1.0\r\n"},
        {"6", "cfg_ch_n 00\r\ncfg_ch_cnt 03\r\nch_00 430.12500\r\nch_01 431.50000\r\nch_02 432.00000\r\n"},
        {"8", "cfg_prtl TRANSPARENT\r\ncfg_sbau 115200\r\ncfg_baud 9600\r\n"},
    };
    return sections;
}

// What a write below puts into the terminal; none of it is a default.
struct Written {
    std::string serial = "SN77";
    std::string hardware = "H9.9";
    Lines channels{"440.12500", "441.00000"};
    int current = 1;
    int protocol = 2;
    int uart = 3;
    int link = 4;
};

inline std::string WriteOf(const Written& w)
{
    return TerminalWriteScript(w.serial, w.hardware, {"440125000", "441000000"}, w.current, w.protocol, w.uart,
                               w.link);
}

// Every section a read delivered is the terminal's own; a read that
// succeeded delivered all three.
inline void ExpectNothingInDoubt(const Lines& events)
{
    int frames = 0;
    for (const std::string& e : events) {
        const std::size_t colon = e.find(':');
        if (colon == std::string::npos || e.compare(colon + 1, 7, "reason ") == 0) continue;
        const std::string code = e.substr(0, colon);
        ASSERT_TRUE(OwnSections().count(code)) << e;
        EXPECT_EQ(e.substr(colon + 1), OwnSections().at(code));
        ++frames;
    }
    if (!events.empty() && events.back() == "4=1") {
        EXPECT_EQ(frames, 3);
    }
}

inline void ExpectTerminalHolds(const TextRadioState& s, const Written& w)
{
    EXPECT_EQ(s.serialNumber, w.serial);
    EXPECT_EQ(s.hardware, w.hardware);
    EXPECT_EQ(s.channels, w.channels);
    EXPECT_EQ(s.currentChannel, w.current);
    EXPECT_EQ(s.protocolType, w.protocol);
    EXPECT_EQ(s.uartRate, w.uart);
    EXPECT_EQ(s.linkRate, w.link);
}

} // namespace textterminal
