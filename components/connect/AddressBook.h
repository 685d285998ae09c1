#pragma once
// The connection dialog's part of "config.xml": the window and search-panel
// settings in ConnectManager and, inside AddressList, one Group per device
// type with its favourite addresses in list order. Element and attribute
// names are case-sensitive; the document element may have any name.
#include <QString>
#include <cstddef>
#include <pugixml.hpp>
#include <vector>

namespace VQCore {
class CXMLDocument;
}

// The fixed link-local address of the default entry of an empty address book.
inline constexpr char kDefaultInstrumentAddress[] = "169.254.1.1";

// The largest "config.xml" read, told by its size before a byte of it is
// read: the program writes there the dialog's settings and one short line
// per favourite, a few hundred kilobytes for the most favourites below.
inline constexpr size_t kMaxAddressBookBytes = size_t(4) << 20;
// The most Address entries "config.xml" may hold, its groups together: each
// becomes a row of the dialog's list.
inline constexpr size_t kMaxAddressEntries = 10000;

// One row of an address list: description, host, device type, serial
// number and the state text (shown, never saved).
struct SAddressEntry {
    QString Name;
    QString Host;
    QString Type;
    QString Serial;
    QString State;
};

struct SConnectManagerConfig {
    bool Present = false; // the element exists
    bool SearchAll = true;
    int SearchHeight = 245;
    bool ShowSearch = true;
    int Width = 853;
    int Height = 600;
};

struct SAddressGroupConfig {
    bool Present = false; // a Group of the device type exists
    bool AutoConnect = false;
    QString LastHost;
    std::vector<SAddressEntry> Entries;
};

// Opens the address book at path into doc, held to the caps above. 0 on
// success; otherwise doc is closed and the result is nonzero. A file over a
// cap is refused without a box of the document's: refusal (may be null) then
// says why, naming the file; it is empty for any other failure (which the
// document reports as it does for every file).
[[nodiscard]] int OpenAddressBook(VQCore::CXMLDocument& doc, const QString& path, QString* refusal);
// Why a book could not be written as config.xml without the next start
// refusing it: more Address entries under root than kMaxAddressEntries, or a
// text of textBytes (what Save would write) over kMaxAddressBookBytes; the
// cap said. Empty for a book within both.
[[nodiscard]] QString AddressBookOverCaps(pugi::xml_node root, size_t textBytes);
// Reads ConnectManager below the document element (defaults when absent).
SConnectManagerConfig ReadConnectManager(pugi::xml_node root);
// The first Group inside AddressList whose Type equals groupType: its
// switches and its Address entries in document order. An empty Name takes
// the host; an entry without both is skipped.
SAddressGroupConfig ReadAddressGroup(pugi::xml_node root, const QString& groupType);

// The group's element; a null node when absent.
pugi::xml_node FindAddressGroup(pugi::xml_node root, const QString& groupType);
// Takes ConnectManager (created below root when missing) and sets ShowSearch,
// SearchHeight and SearchAll; returns the element.
pugi::xml_node WriteSearchSettings(pugi::xml_node root, bool showSearch, int searchHeight, bool searchAll);
// Sets height and width of ConnectManager (created when missing).
void WriteWindowSize(pugi::xml_node root, int height, int width);
// Writes the group: AutoConnect, LastHost and one Address per entry (Name,
// Host, Type, Serial) in place of the old ones. AddressList and the group
// are created when missing; other groups, elements and attributes stay.
void WriteAddressGroup(pugi::xml_node root, const QString& groupType, bool autoConnect,
                       const QString& lastHost, const std::vector<SAddressEntry>& entries);
