/*
 * Splits the address typed or picked for an instrument into host and port, or host and VXI-11
 * device name, and checks each part by its characters. ParseConnectAddress finds the separating
 * colon, has IsValidInstrumentHost check the host and then reads the rest. Nothing is resolved or
 * connected here.
 */
#include "connect/ConnectAddress.h"

#include "core/Translate.h"
#include "text/FormatString.h"

namespace {

// Compares against ASCII ranges because QChar's own letter and digit tests also accept other
// alphabets.
bool IsHostAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsHostHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsBracketedIPv6Host(const QString& host) {
    // The shortest text accepted is "[::]", four characters.
    if (host.size() < 4 || host.front() != u'[' || host.back() != u']')
        return false;
    const QString inner = host.mid(1, host.size() - 2);
    const qsizetype zone = inner.indexOf(u'%');
    const QString address = zone < 0 ? inner : inner.left(zone);
    // Without a colon, text such as "[abcd]" would pass the character test below.
    if (!address.contains(u':'))
        return false;
    for (QChar c : address)
        if (!IsHostHexDigit(c) && c != u':' && c != u'.')
            return false;
    if (zone >= 0) {
        const QString id = inner.mid(zone + 1);
        if (id.isEmpty())
            return false;
        for (QChar c : id)
            if (!IsHostAlnum(c) && c != u'_' && c != u'-' && c != u'.')
                return false;
    }
    return true;
}

// "inst0", "INST12": a VXI-11 instrument's device name.
bool IsVxi11DeviceName(const QString& text) {
    // The length limits leave one to five digits after "inst".
    if (text.size() < 5 || text.size() > 9 || !text.startsWith(QLatin1String("inst"), Qt::CaseInsensitive))
        return false;
    for (QChar c : text.mid(4))
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    return true;
}

} // namespace

bool IsValidInstrumentHost(const QString& host) {
    // 253 characters is the longest a DNS name can be in text form.
    if (host.isEmpty() || host.size() > 253)
        return false;
    if (host.front() == u'[')
        return IsBracketedIPv6Host(host);
    if (host.front() == u'-' || host.front() == u'.')
        return false;
    for (QChar c : host)
        if (!IsHostAlnum(c) && c != u'.' && c != u'-' && c != u'_')
            return false;
    return true;
}

QString ParseConnectAddress(const QString& address, SConnectAddress& out) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return _("Не указан адрес подключения к прибору!");
    // The port colon is the last one outside an IPv6 address's brackets.
    const qsizetype closing = text.startsWith(u'[') ? text.indexOf(u']') : -1;
    // In "[::]:80" the bracket closes at 3 and the last colon is at 4, so a port follows; in
    // "[::]" the last colon is at 2 and belongs to the host. An IPv6 address without brackets
    // loses its last group here, and the colons left in the host get it refused.
    const qsizetype colon = text.lastIndexOf(u':');
    const bool hasPort = colon >= 0 && colon > closing;
    const QString host = hasPort ? text.left(colon) : text;
    if (!IsValidInstrumentHost(host))
        return FormatString(_("Некорректный адрес прибора \"%0\"."), host);
    int port = kDefaultScpiPort;
    if (hasPort) {
        const QString portText = text.mid(colon + 1).trimmed();
        // Tested before the digits, since a device name would fail as a port. "INST0" is stored as
        // "inst0" with port 0.
        if (IsVxi11DeviceName(portText)) {
            out.Host = host;
            out.Port = 0;
            out.Device = portText.toLower();
            return QString();
        }
        // Five digits at most keep toInt within range. Text that is empty, too long or not all
        // digits becomes 0 and fails the same range check as 0 or 70000.
        bool digits = !portText.isEmpty() && portText.size() <= 5;
        for (QChar c : portText)
            digits = digits && c.unicode() >= u'0' && c.unicode() <= u'9';
        port = digits ? portText.toInt() : 0;
        if (port < 1 || port > 65535)
            return FormatString(_("Некорректный номер порта \"%0\": допустимо число от 1 до 65535."),
                                portText);
    }
    // Reached after all checks, so a refused address leaves out as it was. Device is cleared
    // because out may hold an earlier result.
    out.Host = host;
    out.Port = port;
    out.Device.clear();
    return QString();
}
