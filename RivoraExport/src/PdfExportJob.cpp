#include <RivoraExport/PdfExportJob.h>

#include <QMutex>
#include <QThreadPool>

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

PdfExportJob::PdfExportJob(QObject* parent) : QObject(parent) {}

PdfExportJob::~PdfExportJob()
{
    detach();
}

void PdfExportJob::detach()
{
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
    QThreadPool::globalInstance()->start([run, project, embeddedAssets, content, presentationImage] {
        const auto end = [run](auto emitOnJob) {
            run->post([run, emitOnJob] {
                if (PdfExportJob* job = run->job) {
                    run->done = true;
                    emitOnJob(job);
                }
            });
        };
        const ExportControl control{run->stop.get_token(), [run](int done, int total) {
                                        run->post([run, done, total] {
                                            if (PdfExportJob* job = run->job)
                                                Q_EMIT job->progress(done, total);
                                        });
                                    }};
        try {
            const QByteArray pdf =
                RivoraExporter::pdfData(project, embeddedAssets, content, presentationImage, control);
            end([pdf](PdfExportJob* job) { Q_EMIT job->finished(pdf); });
        } catch (const RivoraExportError& error) {
            if (error == RivoraExportError::cancelled())
                end([](PdfExportJob* job) { Q_EMIT job->cancelled(); });
            else
                end([message = error.errorDescription()](PdfExportJob* job) { Q_EMIT job->failed(message); });
        } catch (const std::exception&) {
            end([](PdfExportJob* job) {
                Q_EMIT job->failed(RivoraExportError::cannotCreateDocument().errorDescription());
            });
        }
    });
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
