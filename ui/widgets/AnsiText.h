#pragma once
// The one conversion between the platform's texts and the widgets: texts live in the ANSI code page
// (CP936) in memory and become QString only inside widgets. A character with no CP936 form becomes
// '?' on the way back.
#include <QString>

#include <string>
#include <string_view>

QString AnsiToQString(std::string_view ansi);
QString AnsiToQString(const char* ansi);  // null gives an empty text
std::string QStringToAnsi(const QString& text);

class QLineEdit;
// Refuses an edit (typed or pasted) that would make the field's text longer than maxBytes in CP936
// bytes; 0 removes the limit.
void SetAnsiByteLimit(QLineEdit* edit, int maxBytes);
