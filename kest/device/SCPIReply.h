#pragma once
// Parsers of the generator's replies. Pure functions, so they are fuzzed and
// tested on their own.
#include "device/DeviceRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>

namespace scpi {

// Upper case in code page 1251 (Latin and Cyrillic letters).
std::string UpperAnsi(std::string text);
// The error-queue reply that means the queue holds no error, compared upper-cased.
bool IsNoErrorReply(const std::string& reply);
// One error-queue entry <code>,"<text>". False for a reply without a comma.
// A code that is not a decimal integer gives 0 with the whole reply as text.
bool ParseErrorEntry(const std::string& reply, SSCPIError* entry);
// True when the reply has the form of an error-queue entry: a decimal code
// within int, a comma and a message in double quotes (blanks allowed around
// the code and before the quote, blanks and a carriage return at the end).
bool IsErrorQueueReply(const std::string& reply);
// True when the text is a decimal number (sign, digits, fraction, exponent;
// blanks around it and a carriage return at the end allowed), whatever its
// size.
bool IsNumberText(const std::string& text);
// True when a setting's read-back has the form of the value sent: a number
// for a number; a keyword or a number (a switch reads back as 0 or 1) for a
// keyword. Blanks around it and a carriage return at the end are allowed.
bool IsReadBackOf(const std::string& sent, const std::string& reply);
// True when the reply opens as the waveform memory's catalogue does: the
// used and the free bytes, each a number (blanks around it allowed), before
// the end or a comma.
bool IsWaveMemoryCatalogueReply(const std::string& reply);
// Serial number and model from an identity reply maker,model,serial,firmware,
// split from the end; missing fields are empty.
void SplitIdentity(const std::string& reply, std::string* serial, std::string* model);
// True when the serial number can go into a command as it is: printable ASCII
// without blanks, quotes or semicolons, so it cannot end the command, start
// another one or open a string. The empty serial is plain.
bool IsPlainSerial(const std::string& serial);
// The session signature: month, day, two-digit year, hour, minute and second
// of the local time, two digits each, then the serial number.
std::string SessionSignature(const QDateTime& time, const std::string& serial);
// A number reply with an optional SI prefix and the literal unit; NaN when it
// is none or beyond the range of a double ("1e400"): no setting is infinite.
double ParseNumber(const std::string& reply, const char* unit);
// Where a number read from the instrument can lie: anywhere, not below zero
// (a least duration, an attenuation), above zero (a greatest rate), or a
// whole count not below or above zero (list points, sweep points).
enum class ENumberRange { Any, NotNegative, Positive, Count, PositiveCount };
// True when the value is a number within the range.
bool IsInRange(double value, ENumberRange range);
// The integer part of a reply value, held within the target type (NaN gives 0).
int IntegerPart(double value);
long long Integer64Part(double value);
// "ON" or "1" exactly.
bool IsOnExact(const std::string& reply);
// "ON" after upper-casing, or "1" exactly.
bool IsOnUpper(const std::string& reply);
// 8-bit text of the wire to wide text and back (code page 1251).
QString ToWide(const std::string& text);
std::string ToAnsi(const QString& text);
// What keeps a name out of a quoted memory name: a double quote would end
// the name early, a control character the command line, and a character
// outside code page 1251 would reach the instrument as '?'.
enum class EMemoryNameFault { None, Quote, Control, CodePage };
EMemoryNameFault MemoryNameFault(const QString& name);
// True when the name can go inside a quoted memory name.
bool IsSafeMemoryName(const QString& name);
// True for a sequence definition "SEQ:<name>"(,"WFM1:<name>",<count>)* whose
// names are all safe memory names.
bool IsSafeSequenceDefinition(const QString& definition);
// The names of a sequence definition, the sequence's first, then its
// members'; split at the definition's own separators, so a name holding a
// quote comes back whole. Empty when the text is no sequence definition.
QStringList SequenceDefinitionNames(const QString& definition);

} // namespace scpi
