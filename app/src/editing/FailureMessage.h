#pragma once

#include <RivoraCore/RivoraError.h>
#include <RivoraUpdate/UpdateError.h>

#include <QString>

#include <exception>

namespace tarvelo {

// The text a failure shows the user: userMessage() of the program's own
// errors (the libraries' common base, and the base of the update library,
// which stands alone), the text of any other exception.
inline QString failureMessage(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const rivora::RivoraError*>(&error)) return ours->userMessage();
    if (const auto* update = dynamic_cast<const rivora::UpdateError*>(&error)) return update->userMessage();
    return QString::fromUtf8(error.what());
}

} // namespace tarvelo
