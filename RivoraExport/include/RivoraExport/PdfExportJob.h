#pragma once

#include <RivoraExport/RivoraExporter.h>

#include <QObject>

#include <memory>

template <typename T> class QFutureWatcher;

namespace rivora {

// Makes a PDF on a worker thread of the global thread pool (QtConcurrent)
// and reports back on the thread the job lives in (the GUI thread) through a
// QFutureWatcher, so that the window stays responsive and shows progress
// while a large project is exported. Every page's progress arrives, in
// order, before the result. A newer start() drops the result of an older
// run; destroying the job drops it too.
class PdfExportJob final : public QObject {
    Q_OBJECT

public:
    explicit PdfExportJob(QObject* parent = nullptr);
    ~PdfExportJob() override;

    // Starts making the document from copies of the arguments.
    void start(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
               RivoraExporter::PDFContent content, const QImage& presentationImage = {});
    // Asks the running export to stop; it ends with cancelled().
    void cancel();
    bool isRunning() const;

Q_SIGNALS:
    void progress(int pagesDone, int pagesTotal);
    void finished(const QByteArray& pdf);
    // The error's message ("The export document could not be created.").
    void failed(const QString& message);
    // The export was stopped by cancel() ("The export was cancelled.").
    void cancelled();

private:
    struct Run;
    struct Outcome;
    void detach();
    void deliver(const Outcome& outcome);

    std::shared_ptr<Run> m_run;
    QFutureWatcher<Outcome>* m_watcher = nullptr;
};

} // namespace rivora
