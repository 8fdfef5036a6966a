#pragma once

#include <QString>

#include <stdexcept>

namespace rivora {

// The one error the export functions throw. Each case has one fixed message
// for people; equality goes by the case. A dismissed save panel or a stopped
// export is `cancelled`, which callers end silently.
class RivoraExportError : public std::runtime_error {
public:
    enum class Case { cannotCreateDocument, cannotEncodeImage, cancelled };

    explicit RivoraExportError(Case errorCase);

    static RivoraExportError cannotCreateDocument() { return RivoraExportError(Case::cannotCreateDocument); }
    static RivoraExportError cannotEncodeImage() { return RivoraExportError(Case::cannotEncodeImage); }
    static RivoraExportError cancelled() { return RivoraExportError(Case::cancelled); }

    Case errorCase() const { return m_case; }
    // "The export document could not be created.", "The image could not be
    // encoded." or "The export was cancelled."
    QString errorDescription() const;

    bool operator==(const RivoraExportError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace rivora
