#pragma once
// The address an operator picks in the connection dialog, taken apart: a
// raw socket ("host", "host:port", "[IPv6]" or "[IPv6]:port") or a VXI-11
// instrument as the search lists it ("host:inst0").
#include <QString>

struct SConnectAddress {
    QString Host;
    int Port = 5025;
    // The VXI-11 device name ("inst0"); empty for a raw socket (Port is 0 then).
    QString Device;
};

// Default port of the instrument's SCPI socket.
constexpr int kDefaultScpiPort = 5025;

// Splits the address at its last colon outside brackets (no colon: the whole
// text is the host and the port 5025) and checks both parts; a VXI-11 device
// name ("inst" and a number, any letter case) after the colon stands for the
// port. Empty on
// success (out filled), otherwise a translated text for TFormConnect::Error;
// out is then left alone.
QString ParseConnectAddress(const QString& address, SConnectAddress& out);

// True for a text that may stand as the host of a VISA socket resource: a
// host name or IPv4 address (letters, digits, '.', '-', '_') or an IPv6
// address in brackets (hex digits, ':', '.', a "%zone" of letters and digits).
bool IsValidInstrumentHost(const QString& host);
