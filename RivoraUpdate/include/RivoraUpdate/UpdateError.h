#pragma once

#include <QString>

#include <stdexcept>

namespace rivora {

// The base of every error this library throws. The library stands alone
// (it links no other library of the system), so its errors have a base of
// their own; the program shows userMessage() of it the way it shows the
// other libraries' errors. what() holds the same text, encoded as UTF-8.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& userMessage) : std::runtime_error(userMessage.toStdString()) {}

    // The message for people, in the system's fixed English wording.
    QString userMessage() const { return QString::fromStdString(what()); }
};

} // namespace rivora
