#pragma once
// Free functions over the XML DOM (pugixml) with which the system's XML
// files are read and written. A value is read from the node an XPath
// expression selects below the given node: an attribute's value or a text
// node's text; an element has no value, so selecting one counts as absent.
// Narrow texts (std::string, const char*) are in code page 1251; wide texts
// are QString.
#include <QString>
#include <pugixml.hpp>
#include <string>
#include <vector>

// An XPath expression or a tag name, given as narrow (ASCII/UTF-8) or wide text.
class XmlName {
public:
    XmlName(const char* s) : m_utf8(s ? s : "") {}
    XmlName(const std::string& s) : m_utf8(s) {}
    XmlName(const wchar_t* s) : m_utf8(s ? QString::fromWCharArray(s).toStdString() : std::string()) {}
    XmlName(const QString& s) : m_utf8(s.toStdString()) {}
    const char* c_str() const { return m_utf8.c_str(); }

private:
    std::string m_utf8;
};

// Readers: the default when nothing (or an element) is selected or the
// expression is not valid. "\n" (backslash, n) in a text becomes a line feed.
std::string GetNodeStringValue(pugi::xml_node node, const XmlName& name, const char* def);
QString GetNodeWideStringValue(pugi::xml_node node, const XmlName& name, const QString& def = QString());
// The wide text GetNodeWideStringValue makes of a value as the document
// holds it: each "\n" a line feed, then read as UTF-8, each byte that is
// not UTF-8 a replacement character.
QString XmlWideText(std::string value);
// atol-like reading of the text; the default for an absent or empty text.
int GetNodeIntValue(pugi::xml_node node, const XmlName& name, int def);
// A decimal number with a point and optional exponent (INF, -INF, NaN
// allowed), whatever the locale; the default for anything else.
double GetNodeDoubleValue(pugi::xml_node node, const XmlName& name, double def);
// "true" / "false" in any letter case; the default for any other text.
bool GetNodeBoolValue(pugi::xml_node node, const XmlName& name, bool def);
// Numbers separated by white space, up to the first item that is not one.
std::vector<double> GetNodeDoubleList(pugi::xml_node node, const XmlName& name);

// Sets the attribute (replacing one of that name); always 0.
int AddAttribute(pugi::xml_node element, const XmlName& name, bool value);
int AddAttribute(pugi::xml_node element, const XmlName& name, const char* value);
int AddAttribute(pugi::xml_node element, const XmlName& name, const wchar_t* value);
int AddAttribute(pugi::xml_node element, const XmlName& name, const QString& value);
int AddAttribute(pugi::xml_node element, const XmlName& name, int value);
int AddAttribute(pugi::xml_node element, const XmlName& name, double value);

// Appends a new element with the tag name (and the text when not empty).
pugi::xml_node AddElement(pugi::xml_node parent, const XmlName& tag, const char* text = nullptr);
pugi::xml_node AddElement(pugi::xml_node parent, const XmlName& tag, const QString& text);
// The selected node when it is an element; else a null node.
pugi::xml_node GetElement(pugi::xml_node node, const XmlName& name);
// The node itself when it is an element; else a null node.
pugi::xml_node GetElement(pugi::xml_node node);
// The selected element, or a new element of that tag name appended to node.
pugi::xml_node GetElementOrCreate(pugi::xml_node node, const XmlName& name);
// A deep copy of element (attributes and children) under another tag name,
// inserted right after the element. A null element is reported and gives a
// null node.
pugi::xml_node copyElementToName(pugi::xml_node element, const XmlName& name);
// Replaces element by its copy under another tag name, at the same place;
// element then refers to the copy. Always 0.
int renameElementToName(pugi::xml_node& element, const XmlName& name);
// Indents the tree below node: every element with element children gets each
// on its own line, indented one step more, its end tag on a line of its
// own; line breaks are single LFs. Earlier formatting is removed first, so
// formatting twice changes nothing. An empty step is a tab.
pugi::xml_node FormatNode(pugi::xml_node node, const QString& indentation, const QString& step);

// How deep elements nest below node (0 for a node without element children).
size_t NestingDepth(pugi::xml_node node);
