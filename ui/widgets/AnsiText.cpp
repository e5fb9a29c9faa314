/*
 * Converts between ANSI texts and QString by way of UTF-8, and limits a line edit by its ANSI
 * length.
 */
#include "ui/widgets/AnsiText.h"

#include <QLineEdit>
#include <QValidator>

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

namespace {
class AnsiByteLimit : public QValidator {
public:
    AnsiByteLimit(int maxBytes, QObject* parent) : QValidator(parent), max_(maxBytes) {}
    State validate(QString& input, int&) const override
    {
        // Invalid, unlike Intermediate, makes the line edit refuse the change.
        return static_cast<int>(ToAnsi(input.toStdString()).size()) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};
}  // namespace

void SetAnsiByteLimit(QLineEdit* edit, int maxBytes)
{
    // The edit is the validator's parent and deletes it with itself.
    edit->setValidator(maxBytes > 0 ? new AnsiByteLimit(maxBytes, edit) : nullptr);
}
