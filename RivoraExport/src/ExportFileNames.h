#pragma once

// The names the save panels propose, without extension.

#include <RivoraExport/RivoraExporter.h>

namespace rivora::RivoraExportPanel {

QString pdfFileStem(const QString& title, RivoraExporter::PDFContent content);
QString imageFileStem(const QString& title, int dpi);
QString inputCSVFileStem(const QString& title);
QString monitorCSVFileStem(const QString& title);

} // namespace rivora::RivoraExportPanel
