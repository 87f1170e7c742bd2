#pragma once
// Conversion between the Windows ANSI code page 1252 (the byte text of print
// files, page texts and names) and UTF-8 / QString.
#include <string>
#include <string_view>

class QString;

namespace kesp {

// Every byte maps to one code point; the five unassigned bytes of 1252
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control with the same value,
// so a round trip keeps every byte.
std::string Cp1252ToUtf8(std::string_view ansi);

// Characters without a 1252 byte become '?'. Invalid UTF-8 bytes are taken
// as 1252 bytes themselves (so already-ANSI input passes unchanged).
std::string Utf8ToCp1252(std::string_view utf8);

QString Cp1252ToQString(std::string_view ansi);
std::string QStringToCp1252(const QString& s);

// Unicode code point of one 1252 byte.
char32_t Cp1252ToUnicode(unsigned char c);
// 1252 byte of a code point, or -1 when it has none.
int UnicodeToCp1252(char32_t cp);

}  // namespace kesp
