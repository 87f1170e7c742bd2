#pragma once
#include <QString>

namespace kesp {

// One query value as the update server expects it: the text in code page
// 1252; a blank becomes "+", digits and A-Z/a-z stay, every other byte
// becomes "%" and two lower-case hex digits ("-" -> "%2d", "$" -> "%24").
QString UrlEncode(const QString& value);

}  // namespace kesp
