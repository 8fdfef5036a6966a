/*
 * Follows an export job through its Qt signals: progress, finished, failed and cancelled. Most of
 * the tests wait with QSignalSpy, whose wait runs an event loop so that signals from the worker
 * can arrive; the last one waits for the global thread pool instead, because its job is already
 * gone. The finished signal carries the PDF bytes, which are written out to count the pages.
 */
#include "ExportTestSupport.h"

#include <RivoraExport/PdfExportJob.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace rivora;
using namespace rivora::testing;
using RivoraExporter::PDFContent;

TEST(PdfExportJob, MakesTheDocumentOnAWorkerAndReportsProgress)
{
    PdfExportJob job;
    // A spy records only what is emitted after its construction, so the spies come before start.
    QSignalSpy progress(&job, &PdfExportJob::progress);
    QSignalSpy finished(&job, &PdfExportJob::finished);
    QSignalSpy failed(&job, &PdfExportJob::failed);
    job.start(productionProject(150), {}, PDFContent::rivoraWithProductionData);
    EXPECT_TRUE(job.isRunning());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(job.isRunning());
    EXPECT_TRUE(failed.isEmpty());
    QTemporaryDir dir;
    const int pages = pdfPageCount(writePdf(dir, finished.first().first().toByteArray()));
    // One progress signal per page, ending with (pages, pages).
    ASSERT_EQ(progress.size(), pages);
    EXPECT_EQ(progress.last(), QVariantList({pages, pages}));
}

TEST(PdfExportJob, CancelEndsWithCancelledAndNoDocument)
{
    PdfExportJob job;
    QSignalSpy finished(&job, &PdfExportJob::finished);
    QSignalSpy cancelled(&job, &PdfExportJob::cancelled);
    job.start(productionProject(3000), {}, PDFContent::rivoraWithProductionData);
    job.cancel();
    ASSERT_TRUE(cancelled.wait(60000));
    // Delivers whatever is still queued, so a late finished signal would be seen below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(job.isRunning());
}

TEST(PdfExportJob, NewerRequestDropsTheOlderResult)
{
    PdfExportJob job;
    QSignalSpy finished(&job, &PdfExportJob::finished);
    QSignalSpy cancelled(&job, &PdfExportJob::cancelled);
    job.start(productionProject(2000), {}, PDFContent::rivoraWithProductionData);
    job.start(RivoraProject::example(), {}, PDFContent::rivoraOnly);
    ASSERT_TRUE(finished.wait(60000));
    // Leaves the older export time to deliver a second result by mistake.
    QTest::qWait(200);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(cancelled.isEmpty());
    QTemporaryDir dir;
    // One page identifies the second request; the first would have added table pages.
    EXPECT_EQ(pdfPageCount(writePdf(dir, finished.first().first().toByteArray())), 1);
}

TEST(PdfExportJob, JobDestroyedWhileRunning)
{
    {
        PdfExportJob job;
        job.start(productionProject(2000), {}, PDFContent::rivoraWithProductionData);
    }
    // The worker ends on its own and reports to nobody.
    QThreadPool::globalInstance()->waitForDone(60000);
    QCoreApplication::processEvents();
    SUCCEED();
}
