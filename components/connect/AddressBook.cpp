/*
 * Moves the connection settings and address groups between plain records and an XML tree.
 * OpenAddressBook holds a file to a byte cap and an entry cap, and AddressBookOverCaps tests a
 * tree against the same two before it is saved. The read functions return defaults with Present
 * false when their element is missing, whereas the write functions create it. Writing changes the
 * tree alone, so the caller has to save the document afterwards.
 */
#include "connect/AddressBook.h"

#include "core/AtomicFile.h"
#include "core/Translate.h"
#include "text/FormatString.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNode.h"

#include <QFileInfo>
#include <cerrno>

namespace {

const char* const kConnectManagerTag = "ConnectManager";
const char* const kAddressListTag = "AddressList";

// The Address entries of every group, counted no further than most + 1.
size_t CountAddresses(pugi::xml_node root, size_t most) {
    // Counting stops at most + 1, which is enough to tell that the limit is passed: with a limit
    // of 10000 the result never exceeds 10001.
    size_t count = 0;
    for (pugi::xml_node list : root.children(kAddressListTag))
        for (pugi::xml_node group : list.children("Group"))
            for (pugi::xml_node a = group.child("Address"); a && count <= most; a = a.next_sibling("Address"))
                ++count;
    return count;
}

} // namespace

int OpenAddressBook(VQCore::CXMLDocument& doc, const QString& path, QString* refusal) {
    if (refusal)
        refusal->clear();
    QString why;
    const QFileInfo info(path);
    // A missing path or a folder is not a file here and goes on to Open, whose failure is returned
    // with refusal left empty. A file of exactly the cap passes.
    if (info.isFile() && info.size() > qint64(kMaxAddressBookBytes)) {
        why = Torvel::FileReadFailureText(Torvel::kFileTooLarge, EFBIG, path, kMaxAddressBookBytes);
    } else {
        // The file is held to the cap as it is read too: one that grew
        // since is refused by the document before a byte is read.
        doc.SetMaxTextSize(kMaxAddressBookBytes);
        const int result = doc.Open(path);
        if (result != 0)
            return result;
        // The byte cap does not bound the entries: a bare Address element takes 10 bytes, so over
        // 400000 would fit into 4 MiB. They can be counted only once the file is parsed.
        if (CountAddresses(doc.Doc()->document_element(), kMaxAddressEntries) <= kMaxAddressEntries)
            return 0;
        // The document was opened successfully, so it is closed here to keep the caller from using
        // a refused book.
        doc.Close();
        why = FormatString(_("Файл \"%0\" содержит больше %1 адресов и не будет прочитан."), path,
                           QString::number(kMaxAddressEntries));
    }
    if (refusal)
        *refusal = why;
    return 1;
}

QString AddressBookOverCaps(pugi::xml_node root, size_t textBytes) {
    if (CountAddresses(root, kMaxAddressEntries) > kMaxAddressEntries)
        return FormatString(_("Файл config.xml не будет сохранен: в нем было бы больше %0 адресов."),
                            QString::number(kMaxAddressEntries));
    if (textBytes > kMaxAddressBookBytes)
        return FormatString(_("Файл config.xml не будет сохранен: он был бы больше %0 байт."),
                            QString::number(kMaxAddressBookBytes));
    return QString();
}

SConnectManagerConfig ReadConnectManager(pugi::xml_node root) {
    SConnectManagerConfig c;
    const pugi::xml_node cm = root.child(kConnectManagerTag);
    if (!cm)
        return c;
    c.Present = true;
    // These fallbacks repeat the defaults of SConnectManagerConfig, so a missing attribute reads
    // the same as a missing element. Change both together.
    c.SearchAll = GetNodeBoolValue(cm, "@SearchAll", true);
    c.SearchHeight = GetNodeIntValue(cm, "@SearchHeight", 245);
    c.ShowSearch = GetNodeBoolValue(cm, "@ShowSearch", true);
    c.Width = GetNodeIntValue(cm, "@width", 853);
    c.Height = GetNodeIntValue(cm, "@height", 600);
    return c;
}

pugi::xml_node FindAddressGroup(pugi::xml_node root, const QString& groupType) {
    if (!root)
        return {};
    // The type is handed to the query as a variable, never spliced into it.
    pugi::xpath_variable_set vars;
    // As a variable the type is compared as plain text, so a quote in it cannot end the string or
    // alter the query.
    vars.set("type", groupType.toStdString().c_str());
    try {
        // The path is relative to root, which therefore has to be the document element and not the
        // document itself.
        const pugi::xpath_query query("AddressList/Group[@Type = $type]", &vars);
        return query.evaluate_node(root).node();
    } catch (const pugi::xpath_exception&) {
        // A query that fails looks to callers like a missing group: reading gives defaults and
        // writing appends a new group.
        return {};
    }
}

SAddressGroupConfig ReadAddressGroup(pugi::xml_node root, const QString& groupType) {
    SAddressGroupConfig g;
    const pugi::xml_node group = FindAddressGroup(root, groupType);
    if (!group)
        return g;
    g.Present = true;
    g.AutoConnect = GetNodeBoolValue(group, "@AutoConnect", false);
    g.LastHost = GetNodeWideStringValue(group, "@LastHost");
    for (pugi::xml_node a = group.child("Address"); a; a = a.next_sibling("Address")) {
        SAddressEntry e;
        e.Host = GetNodeWideStringValue(a, "@Host");
        e.Name = GetNodeWideStringValue(a, "@Name");
        // The host stands in for a missing name in the record, so a later WriteAddressGroup stores
        // it as the Name. Entries skipped below are likewise gone from the file after such a
        // rewrite.
        if (e.Name.isEmpty())
            e.Name = e.Host;
        if (e.Name.isEmpty())
            continue;
        e.Type = GetNodeWideStringValue(a, "@Type");
        e.Serial = GetNodeWideStringValue(a, "@Serial");
        g.Entries.push_back(std::move(e));
    }
    return g;
}

pugi::xml_node WriteSearchSettings(pugi::xml_node root, bool showSearch, int searchHeight, bool searchAll) {
    pugi::xml_node cm = root.child(kConnectManagerTag);
    if (!cm)
        cm = root.append_child(kConnectManagerTag);
    AddAttribute(cm, "ShowSearch", showSearch);
    AddAttribute(cm, "SearchHeight", searchHeight);
    AddAttribute(cm, "SearchAll", searchAll);
    return cm;
}

void WriteWindowSize(pugi::xml_node root, int height, int width) {
    // Touches the size alone, so this and WriteSearchSettings can be called in either order and
    // share one element.
    pugi::xml_node cm = root.child(kConnectManagerTag);
    if (!cm)
        cm = root.append_child(kConnectManagerTag);
    AddAttribute(cm, "height", height);
    AddAttribute(cm, "width", width);
}

void WriteAddressGroup(pugi::xml_node root, const QString& groupType, bool autoConnect,
                       const QString& lastHost, const std::vector<SAddressEntry>& entries) {
    pugi::xml_node group = FindAddressGroup(root, groupType);
    if (!group) {
        // A file without AddressList gets one, so the address book is kept.
        pugi::xml_node list = root.child(kAddressListTag);
        if (!list)
            list = root.append_child(kAddressListTag);
        group = list.append_child("Group");
        // Without the Type the next FindAddressGroup would miss this group and another would be
        // appended.
        AddAttribute(group, "Type", groupType);
    }
    AddAttribute(group, "AutoConnect", autoConnect);
    AddAttribute(group, "LastHost", lastHost);
    // The first Address is looked up afresh each time because a removed node can't be used to
    // reach its next sibling. The entries hold their own strings, so a list read from this very
    // group survives the removal.
    while (pugi::xml_node old = group.child("Address"))
        group.remove_child(old);
    for (const SAddressEntry& e : entries) {
        pugi::xml_node a = group.append_child("Address");
        AddAttribute(a, "Name", e.Name);
        AddAttribute(a, "Host", e.Host);
        AddAttribute(a, "Type", e.Type);
        AddAttribute(a, "Serial", e.Serial);
    }
}
