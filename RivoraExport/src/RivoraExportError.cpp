/*
 * Gives each export error case its English text, used both as the exception's what() and as its
 * description.
 */
#include <RivoraExport/RivoraExportError.h>

namespace rivora {

namespace {

const char* message(RivoraExportError::Case errorCase)
{
    switch (errorCase) {
    case RivoraExportError::Case::cannotCreateDocument:
        return "The export document could not be created.";
    case RivoraExportError::Case::cannotEncodeImage:
        return "The image could not be encoded.";
    case RivoraExportError::Case::cancelled:
        return "The export was cancelled.";
    }
    return "";
}

} // namespace

// The text is taken from the parameter, not from m_case, because the base class is initialised
// before the member.
RivoraExportError::RivoraExportError(Case errorCase)
    : std::runtime_error(message(errorCase)), m_case(errorCase)
{
}

QString RivoraExportError::errorDescription() const
{
    return QString::fromUtf8(message(m_case));
}

} // namespace rivora
