#include "ui/widgets/AnsiText.h"

#include "platform/text/Text.h"

QString AnsiToQString(std::string_view ansi)
{
    return QString::fromStdString(ToUtf8(ansi));
}

QString AnsiToQString(const char* ansi)
{
    return ansi ? AnsiToQString(std::string_view(ansi)) : QString();
}

std::string QStringToAnsi(const QString& text)
{
    return ToAnsi(text.toStdString());
}
