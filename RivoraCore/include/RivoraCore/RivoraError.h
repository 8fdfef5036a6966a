#pragma once

#include <QString>

#include <stdexcept>

namespace rivora {

// The base of every error the libraries throw: the user interface catches
// this one type at its boundary and shows userMessage() in an alert.
// what() holds the same text, encoded as UTF-8.
class RivoraError : public std::runtime_error {
public:
    explicit RivoraError(const QString& userMessage) : std::runtime_error(userMessage.toStdString()) {}

    // The message for people, in the system's fixed English wording.
    QString userMessage() const { return QString::fromStdString(what()); }
};

} // namespace rivora
