#pragma once
// What an operator reads into a failed open of a serial port, by its errno:
// one sorting for the log and the status lines.
#include <cerrno>

enum class PortOpenFault { NoSuchDevice, NoPermission, Busy, NotASerialPort, Other };

inline PortOpenFault PortOpenFaultOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortOpenFault::NoSuchDevice;
    case EACCES:
    case EPERM:
        return PortOpenFault::NoPermission;
    case EBUSY:
        return PortOpenFault::Busy;
    case ENOTTY:
        return PortOpenFault::NotASerialPort;
    default:
        return PortOpenFault::Other;
    }
}
