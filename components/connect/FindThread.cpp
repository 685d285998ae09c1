#include "connect/FindThread.h"

#include "connect/StringFunctions.h"
#include "core/Translate.h"
#include "text/TextFunctions.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <string_view>

DynamicVisa& PackageVisa() {
    static DynamicVisa visa(nullptr, false);
    return visa;
}

namespace {

bool ContainsText(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The address of a kept resource; empty when its kind is not wanted.
std::string FoundAddress(const std::string& r, const std::string& kinds) {
    if (ContainsText(r, "ASRL") && ContainsText(kinds, "ASRL")) {
        const std::size_t from = r.find("ASRL") + 4;
        const std::size_t end = r.find("::", from);
        return "COM" + r.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    if (ContainsText(r, "TCPIP") && ContainsText(kinds, "TCP")) {
        const std::string host = GetStringField(r.c_str(), ':', 2);
        const std::string port = GetStringField(r.c_str(), ':', 4);
        return port == "8888" ? host : host + ":" + port;
    }
    if (ContainsText(r, "USB") && ContainsText(kinds, "USB"))
        return r;
    return std::string();
}

} // namespace

SFoundResource ReadFindDescriptor(const char* buffer, std::size_t size) {
    SFoundResource found;
    if (!buffer || size == 0)
        return found;
    const char* end = buffer + size;
    const char* nul = std::find(buffer, end, '\0');
    found.Resource.assign(buffer, nul);
    if (end - nul > 2) {
        const char* info = nul + 2;
        found.Info.assign(info, std::find(info, end, '\0'));
    }
    return found;
}

bool ConvertFoundResource(const SFoundResource& found, const QString& interfaceKinds, SDeviceInfo& out) {
    const std::string kinds = UtoA(interfaceKinds.toUpper());
    const std::string address = FoundAddress(found.Resource, kinds);
    if (address.empty())
        return false;
    out = SDeviceInfo();
    const std::string word = GetStringField(found.Info.c_str(), '\t', 0);
    // The library folds the answers of network instruments to upper case:
    // the state word counts in either case.
    const bool free = std::equal(
        word.begin(), word.end(), std::string_view("free").begin(), std::string_view("free").end(),
        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
    out.State = word.empty() || free ? _("Свободен") : _("Занят");
    // The instruments write their texts in code page 1251.
    const std::string modelSerial = GetStringField(found.Info.c_str(), '\t', 1);
    const std::size_t blank = modelSerial.find(' ');
    out.Type = AtoU(modelSerial.substr(0, blank));
    if (ContainsText(address, "USB"))
        out.Serial = AtoU(GetStringField(address.c_str(), ':', 6));
    else if (blank != std::string::npos && blank > 0)
        out.Serial = AtoU(modelSerial.substr(blank + 1));
    out.Address = AtoU(address);
    return true;
}

CFindThread::CFindThread(QObject* window, const QString& searchName, const QString& interfaceKinds)
    : SearchName(searchName), Interface(interfaceKinds), Window(window) {}

CFindThread::~CFindThread() {
    (void)ThreadStop(kInfinite); // an endless wait cannot time out
}

void CFindThread::SetParams(const QString& searchName, const QString& interfaceKinds) {
    SearchName = searchName;
    Interface = interfaceKinds;
}

void CSearchDoneEvent::GetItem(int index, QString& address, QString& type, QString& serial, QString& state,
                               QString& extra) const {
    if (index < 0 || index >= Count())
        return;
    const SDeviceInfo& d = FResults[static_cast<std::size_t>(index)];
    address = d.Address;
    type = d.Type;
    serial = d.Serial;
    state = d.State;
    extra = d.Extra;
}

void CFindThread::PostDone(std::vector<SDeviceInfo> results) {
    if (Window)
        QCoreApplication::postEvent(Window, new CSearchDoneEvent(SearchNumber, std::move(results)));
}

void CFindThread::ThreadCycle() {
    std::vector<SFoundResource> stored;
    DynamicVisa& visa = PackageVisa();
    ViSession rm = 0;
    if (visa.viOpenDefaultRM(&rm) != VI_SUCCESS) {
        PostDone();
        return;
    }
    ResourceManager = rm;
    // Cleared before every call: a descriptor is read within what the
    // library wrote this time, never from an earlier one.
    std::vector<char> buffer(kDescriptorSize, '\0');
    ViFindList list = 0;
    ViUInt32 count = 0;
    const std::string expression = UtoA(SearchName);
    // The library counts every open of its shared resource manager and the
    // close that leaves none ends every search in the process: whoever takes
    // the session out of ResourceManager closes it, so it is closed once even
    // when the owner cut this search short.
    auto closeManager = [&] {
        if (const ViSession open = ResourceManager.exchange(0))
            visa.viClose(open);
    };
    if (visa.viFindRsrc(rm, expression.c_str(), &list, &count, buffer.data()) != VI_SUCCESS) {
        closeManager();
        PostDone();
        return;
    }
    // A stopped search posts nothing; the find list is closed here so that
    // it does not stay behind.
    auto stopped = [&] {
        if (!ThreadShouldStop())
            return false;
        if (list)
            visa.viClose(list);
        closeManager();
        return true;
    };
    if (stopped())
        return;
    if (count != 0)
        stored.push_back(ReadFindDescriptor(buffer.data(), buffer.size()));
    for (ViUInt32 i = 1; i < count; ++i) {
        if (stopped())
            return;
        std::fill(buffer.begin(), buffer.end(), '\0');
        if (visa.viFindNext(list, buffer.data()) == VI_SUCCESS)
            stored.push_back(ReadFindDescriptor(buffer.data(), buffer.size()));
    }
    if (list)
        visa.viClose(list);
    closeManager();

    std::vector<SDeviceInfo> results(stored.size());
    std::size_t filled = 0;
    for (const SFoundResource& found : stored)
        if (ConvertFoundResource(found, Interface, results[filled]))
            ++filled;
    results.resize(filled);
    PostDone(std::move(results));
}
