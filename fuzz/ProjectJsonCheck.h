#pragma once

// The property the project.json fuzz target checks, shared with the test that
// replays its corpus: any bytes either fail to open with one of the package's
// own errors, or open as a project that saves and reopens unchanged.

#include <RivoraDocument/DocumentPackage.h>

#include <stdexcept>

namespace rivora::fuzzing {

inline void checkProjectJson(const QByteArray& bytes)
{
    RivoraProject project;
    try {
        project = DocumentPackage::decodeProjectData(bytes);
    } catch (const RivoraError&) {
        return;
    }

    DocumentPackage::PackageFiles files;
    try {
        files = DocumentPackage::makePackage(RivoraDocumentSnapshot{project, {}});
    } catch (const RivoraDocumentError& error) {
        // Pretty printing may make compact text larger than the limit.
        if (error.errorCase() == RivoraDocumentError::Case::projectTooLarge) return;
        throw std::logic_error("an opened project failed to save: " + std::string(error.what()));
    } catch (const std::exception& error) {
        throw std::logic_error("an opened project failed to save: " + std::string(error.what()));
    }
    RivoraProject reopened;
    try {
        reopened = DocumentPackage::decodeProjectData(files.project);
    } catch (const std::exception& error) {
        throw std::logic_error("a saved project failed to reopen: " + std::string(error.what()));
    }
    if (!(reopened == project)) throw std::logic_error("a saved project reopened changed");
}

} // namespace rivora::fuzzing
