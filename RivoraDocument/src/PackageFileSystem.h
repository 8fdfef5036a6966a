#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Steps of storing a package, named so that tests can make any one of them
// fail and see that the previous package survives.

namespace rivora::detail {

enum class PackageWriteStep {
    createTemporaryDirectory,
    writeManifest,
    writeProject,
    writePreview,
    createAssetsDirectory,
    writeAsset,
    syncTemporaryDirectory,
    swapIn,
    moveNewIn, // second half of the two-rename swap, the old package moved aside
};

// When set, called before each step; returning true makes that step fail as
// if the file system had refused it. For tests only; not thread-safe to
// change while a package is being written.
using PackageWriteFailureHook = bool (*)(PackageWriteStep);
void setPackageWriteFailureHook(PackageWriteFailureHook hook);

// openat() with O_CLOEXEC, tried again when a signal interrupts it.
int openRetrying(int directory, const char* name, int flags, mode_t mode = 0);
// What kind of entry a file mode names, in words ("a named pipe", …).
QString fileKindText(mode_t mode);
// Removes the entry `name` of the open directory `directory` and, for a
// directory, everything below it, following no symbolic link. Best effort.
void removeEntryTree(int directory, const char* name);
// Renames within one open directory unless something already has the new name.
bool renameEntryWithoutReplacing(int directory, const char* from, const char* to);
// Whether `name` is a folder that a package write named `packageName`
// works in or moves aside (a hidden side folder of ours).
bool isPackageSideFolderName(const QByteArray& name, const QByteArray& packageName);

// Forces the two-rename swap even where the file system can exchange two
// entries in one step. For tests only.
void setPackageExchangeDisabled(bool disabled);

} // namespace rivora::detail
