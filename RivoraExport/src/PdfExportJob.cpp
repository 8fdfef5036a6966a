#include <RivoraExport/PdfExportJob.h>

#include <QFutureWatcher>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace rivora {

// Shared by the job and its worker. The worker posts to `job` only while
// holding the mutex, and the job clears `job` under the same mutex before it
// goes away or starts anew, so nothing is ever posted to a deleted job.
struct PdfExportJob::Run {
    std::stop_source stop;
    QMutex mutex;
    PdfExportJob* job = nullptr;
    bool done = false; // read and written on the job's thread only

    template <typename F> void post(F&& onJobThread)
    {
        QMutexLocker lock(&mutex);
        if (job) QMetaObject::invokeMethod(job, std::forward<F>(onJobThread), Qt::QueuedConnection);
    }
};

// What a run ends with, handed from the worker to the job's thread.
struct PdfExportJob::Outcome {
    enum Kind { finished, cancelled, failed } kind = failed;
    QByteArray pdf;
    QString message;
};

PdfExportJob::PdfExportJob(QObject* parent) : QObject(parent) {}

PdfExportJob::~PdfExportJob()
{
    detach();
}

void PdfExportJob::detach()
{
    if (m_watcher) {
        // The old run's result goes nowhere.
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    if (!m_run) return;
    m_run->stop.request_stop();
    QMutexLocker lock(&m_run->mutex);
    m_run->job = nullptr;
    lock.unlock();
    m_run.reset();
}

void PdfExportJob::start(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                         RivoraExporter::PDFContent content, const QImage& presentationImage)
{
    detach();
    auto run = std::make_shared<Run>();
    run->job = this;
    m_run = run;
    m_watcher = new QFutureWatcher<Outcome>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this, watcher = m_watcher] {
        if (watcher != m_watcher) return;
        m_run->done = true;
        deliver(watcher->result());
    });
    m_watcher->setFuture(QtConcurrent::run([run, project, embeddedAssets, content, presentationImage] {
        // Page progress is posted one by one: a watcher's own progress signals
        // are thinned out, and the pane counts every page.
        const ExportControl control{run->stop.get_token(), [run](int done, int total) {
                                        run->post([run, done, total] {
                                            if (PdfExportJob* job = run->job)
                                                Q_EMIT job->progress(done, total);
                                        });
                                    }};
        try {
            return Outcome{
                Outcome::finished,
                RivoraExporter::pdfData(project, embeddedAssets, content, presentationImage, control),
                {}};
        } catch (const RivoraExportError& error) {
            if (error == RivoraExportError::cancelled()) return Outcome{Outcome::cancelled, {}, {}};
            return Outcome{Outcome::failed, {}, error.userMessage()};
        } catch (const std::exception&) {
            return Outcome{Outcome::failed, {}, RivoraExportError::cannotCreateDocument().userMessage()};
        }
    }));
}

void PdfExportJob::deliver(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::finished:
        Q_EMIT finished(outcome.pdf);
        break;
    case Outcome::cancelled:
        Q_EMIT cancelled();
        break;
    case Outcome::failed:
        Q_EMIT failed(outcome.message);
        break;
    }
}

void PdfExportJob::cancel()
{
    if (m_run) m_run->stop.request_stop();
}

bool PdfExportJob::isRunning() const
{
    return m_run && !m_run->done;
}

} // namespace rivora
