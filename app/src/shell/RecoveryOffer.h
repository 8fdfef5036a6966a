#pragma once

#include <RivoraDocument/DocumentRecovery.h>

#include <QString>

class QWidget;

namespace tarvelo {

class DocumentController;

// At start-up: when the recovery folder holds copies of unsaved changes that
// no running Tarvelo owns (it ended without saving them), asks the user
// whether to restore or discard them. "Restore" opens each copy in a window
// of its own, marked as edited and with its package path when it had one;
// "Discard Changes" removes them; "Later" (or Escape) keeps them for the
// next start. A copy that cannot be read is named and moved aside, never
// deleted. Returns the number of documents restored.
int offerRecoveredDocuments(DocumentController& documents, QWidget* parent,
                            const QString& folder = rivora::DocumentRecovery::defaultFolder());

} // namespace tarvelo
