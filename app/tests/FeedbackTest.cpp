// Feedback: the submission client against a real server on loopback, the
// form as a user fills it in, the Help menu and the local diagnostic report.
#include "ProgramTestSupport.h"

#include "onboarding/FeedbackSettingsView.h"
#include "onboarding/LocalDiagnosticReport.h"
#include "services/FeedbackEmail.h"

#include <TarveloTestSupport/CoarseTimerPhase.h>
#include <TarveloTestSupport/LocalHttpServer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tarvelo;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;

namespace {

// A server for the feedback endpoint.
class LocalServer : public rivora::testing::LocalHttpServer {
public:
    using LocalHttpServer::LocalHttpServer;
    // The default is the path the tests expect in the request line, so most callers need no
    // argument.
    QUrl url(const QString& path = QStringLiteral("/v1/feedback")) const
    {
        // The qualifier is needed: this method hides the base's method of the same name, and a
        // plain call would recurse into itself.
        return LocalHttpServer::url(path);
    }
};

// The headers are passed on as raw header lines, so a caller ends them with its own "\r\n", as the
// redirect tests do with their Location line.
void respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& headers = {})
{
    rivora::testing::LocalHttpServer::respond(socket, status, body, headers);
}

// The outcome of one submission: no value for success, else the error's text.
std::optional<QString> submit(const QUrl& endpoint, int timeout = FeedbackSubmission::timeoutMilliseconds)
{
    FeedbackSubmission submission;
    submission.setTimeout(timeout);
    // The spy is attached before start(), so an outcome that is reported while start() is still
    // running is counted too.
    QSignalSpy finished(&submission, &FeedbackSubmission::finished);
    submission.start(
        FeedbackPayload::make(FeedbackCategory::suggestion, QStringLiteral("  Louder wedges please  ")),
        endpoint);
    // The count is looked at first because wait() waits for a further signal; an outcome already
    // recorded would otherwise cost the full minute and then fail. The minute only keeps a test
    // from hanging and is well above the limits the time-out test sets.
    EXPECT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_EQ(finished.count(), 1);
    // EXPECT does not leave the function, and first() on an empty spy is not allowed. The text
    // returned here keeps a missing signal from reading as success, which is the empty optional.
    if (finished.isEmpty()) return QStringLiteral("no answer");
    // The signal's argument is itself an optional, and an empty one means success. value() gives a
    // default-constructed optional when the stored type differs, which would also read as success,
    // so the type named here must stay that of the signal.
    const auto error = finished.first().first().value<std::optional<FeedbackSubmissionError>>();
    if (!error) return std::nullopt;
    return error->userMessage();
}

TEST(FeedbackClient, SendsThePayloadAsJsonToTheEndpoint)
{
    LocalServer server([](QTcpSocket* socket, const QByteArray&) { respond(socket, 201, "{}"); });
    EXPECT_EQ(submit(server.url()), std::nullopt);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("POST /v1/feedback HTTP/1.1\r\n")) << request.toStdString();
    // Header names are case-insensitive in HTTP, so the request is lowered before the search.
    EXPECT_TRUE(request.toLower().contains("content-type: application/json"));
    // The body starts after the first blank line; the 4 skips the four bytes of "\r\n\r\n"
    // themselves.
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    // Comparing raw bytes pins the order of the first three fields and the compact form, which a
    // parsed object would not show. It also shows the trimming: submit() passes the message with
    // two spaces on either side, and none arrive.
    EXPECT_TRUE(body.startsWith(
        "{\"category\":\"suggestion\",\"message\":\"Louder wedges please\",\"source\":\"linux\","))
        << body.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // Five of the seven fields are checked by name in this test; the count makes a field that is
    // added or dropped show up as well.
    EXPECT_EQ(json.keys().size(), 7);
    EXPECT_EQ(json.value("architecture").toString(), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(json.value("system_version").toString(), QSysInfo::prettyProductName());
}

TEST(FeedbackClient, TheStatusAndTheServersWordsDecideTheOutcome)
{
    const QString fallback = QStringLiteral("Feedback could not be sent. Please try again.");
    const QByteArray tenMegabytes(10'000'000, 'x');
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        std::optional<QString> expected;
    };
    // A 2xx status is success whatever the body holds, and 300 is already a failure. On a failure
    // the words under "error" are used as they came, markup included, but only if they are a text
    // that is not empty: 42 and "" both give the fallback. The 500 with ten million bytes is
    // well-formed JSON with words in it and still gives the fallback, so an answer of that size is
    // not quoted.
    const Case cases[] = {
        {"201", 201, "{\"id\":7}", std::nullopt},
        {"204", 204, "", std::nullopt},
        {"201 with a huge body", 201, tenMegabytes, std::nullopt},
        {"422 with words", 422, "{\"error\":\"Message too short\"}", QStringLiteral("Message too short")},
        {"422 with markup as words", 422, "{\"error\":\"<b>no</b>\"}", QStringLiteral("<b>no</b>")},
        {"422 with empty words", 422, "{\"error\":\"\"}", fallback},
        {"400 with words that are not text", 400, "{\"error\":42}", fallback},
        {"500 with HTML", 500, "<html><body>Internal Server Error</body></html>", fallback},
        {"500 with a huge body", 500, "{\"error\":\"" + tenMegabytes + "\"}", fallback},
        {"300", 300, "{}", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server per case keeps the answers apart. The handler holds a reference into the
        // cases array, which outlives the server.
        LocalServer server(
            [&c](QTcpSocket* socket, const QByteArray&) { respond(socket, c.status, c.body); });
        EXPECT_EQ(submit(server.url()), c.expected);
    }
    // Long words are cut for the form.
    LocalServer verbose([](QTcpSocket* socket, const QByteArray&) {
        respond(socket, 422, "{\"error\":\"" + QByteArray(1000, 'w') + "\"}");
    });
    const std::optional<QString> cut = submit(verbose.url());
    // Without words the optional would be empty and the dereference below undefined, hence ASSERT
    // rather than EXPECT.
    ASSERT_TRUE(cut);
    // Of the 1000 letters sent, at most 301 UTF-16 units may remain; how the cut text ends is left
    // open.
    EXPECT_LE(cut->size(), 301);
}

TEST(FeedbackClient, RedirectsStayWithinTheServiceAndTheWholeExchangeIsBounded)
{
    // The second server listens on a port of its own, which makes it another origin even though
    // both are on loopback. It is declared first because the redirecting handler refers to it and
    // must not outlive it.
    LocalServer elsewhere([](QTcpSocket* socket, const QByteArray&) { respond(socket, 201, "{}"); });
    LocalServer redirecting([&elsewhere](QTcpSocket* socket, const QByteArray& request) {
        // A 307 asks the client to repeat the same method and body at the new address, so
        // following it would hand the user's message to the other server.
        if (request.startsWith("POST /v1/feedback "))
            respond(socket, 307, "", "Location: " + elsewhere.url().toEncoded() + "\r\n");
    });
    EXPECT_EQ(submit(redirecting.url()),
              std::optional<QString>(
                  QStringLiteral("The server returned an unexpected response. Please try again.")));
    // The error text alone would not prove that the message stayed here; the empty request list
    // does.
    EXPECT_TRUE(elsewhere.requests.isEmpty());

    // A relative Location stays on the same server and is followed: the first POST gets the 307,
    // the one to /v2/feedback gets the 201, which makes two requests.
    LocalServer moved([](QTcpSocket* socket, const QByteArray& request) {
        if (request.startsWith("POST /v1/feedback "))
            respond(socket, 307, "", "Location: /v2/feedback\r\n");
        else
            respond(socket, 201, "{}");
    });
    EXPECT_EQ(submit(moved.url()), std::nullopt);
    EXPECT_EQ(moved.requests.size(), 2);

    // The limit is up before the time-out is reported, also where the clock
    // stands when a default timer of two seconds would fire early.
    LocalServer silent([](QTcpSocket*, const QByteArray&) {});
    for (const int limit : {300, 2000}) {
        SCOPED_TRACE(limit);
        // Qt's coarse timers may be off by about 5 percent, so one of 2000 ms can fire near 1900
        // ms. Waiting for such a phase right before the clock starts makes an early time-out show
        // up here reliably instead of now and then.
        if (limit == 2000) rivora::testing::waitUntilACoarseTimerFiresEarly();
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> timedOut = submit(silent.url(), limit);
        // The measured time covers the whole of submit(), so only the lower bound is meaningful: a
        // result before the limit means that the time-out came too soon.
        EXPECT_GE(clock.elapsed(), limit);
        ASSERT_TRUE(timedOut);
        EXPECT_TRUE(timedOut->contains(QStringLiteral("did not answer"))) << timedOut->toStdString();
    }

    // An invalid address must still end in one finished signal with its own words, since submit()
    // counts the signals in this case too.
    EXPECT_EQ(submit(QUrl()), std::optional<QString>(QStringLiteral(
                                  "Feedback is temporarily unavailable. Please try again later.")));
}

TEST(FeedbackClient, AnAnswerThatIsNotHttpIsUnexpectedWhileAnUnreachableServiceKeepsItsWords)
{
    const std::optional<QString> unexpected =
        QStringLiteral("The server returned an unexpected response. Please try again.");
    struct Case {
        const char* what;
        rivora::testing::LocalHttpServer::Handler handler;
    };
    // In the first case the closed connection ends the exchange. In the second nothing more
    // happens after the bytes, so the client has to judge by them; if it merely waited, the
    // time-out's words would come back instead of the expected ones.
    const Case cases[] = {
        {"garbled bytes, then closed",
         [](QTcpSocket* socket, const QByteArray&) {
             // The space after \x01 ends the escape; a hex digit in its place would be read as
             // part of it.
             socket->write("\x16\x03\x01 not an answer at all\r\n\r\n");
             // disconnectFromHost() closes only after pending data is written, so the garbled
             // bytes still go out.
             socket->disconnectFromHost();
         }},
        {"garbled bytes, the connection kept open",
         [](QTcpSocket* socket, const QByteArray&) { socket->write("SSH-2.0-OpenSSH_9.2\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalServer server(c.handler);
        EXPECT_EQ(submit(server.url()), unexpected);
    }

    // Listening without naming a port lets the system pick a free one. Closing the server again
    // leaves an address on which the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), because a server that is not listening reports port
    // 0.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/v1/feedback").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(submit(refused), std::optional<QString>(QStringLiteral("Connection refused")));
}

TEST(FeedbackService, AddressesNeedAHostAndCarryTheCategory)
{
    EXPECT_FALSE(FeedbackService::submissionEndpoint(QString()).isValid());
    EXPECT_FALSE(FeedbackService::feedbackPage(FeedbackCategory::bugReport, QString()).isValid());
    EXPECT_EQ(FeedbackService::submissionEndpoint(QStringLiteral("feedback.example.org")),
              QUrl(QStringLiteral("https://feedback.example.org/v1/feedback")));
    EXPECT_EQ(
        FeedbackService::feedbackPage(FeedbackCategory::suggestion, QStringLiteral("feedback.example.org")),
        QUrl(QStringLiteral("https://feedback.example.org/feedback?category=suggestion")));
    // The query uses a word of its own for this category: bugReport becomes "bug".
    EXPECT_EQ(
        FeedbackService::feedbackPage(FeedbackCategory::bugReport, QStringLiteral("feedback.example.org")),
        QUrl(QStringLiteral("https://feedback.example.org/feedback?category=bug")));

    // A host may carry a port; the address stays https. Anything else in the
    // setting leaves feedback unavailable rather than sending it elsewhere.
    struct Case {
        const char* host;
        const char* endpoint; // empty: unavailable
    };
    // Ports 1 to 65535 are the valid range, so 65535 passes while 0, 65536 and a colon without
    // digits do not. An explicit :443 is kept although it is the default for https. Capitals in
    // the host come out in lower case. A scheme, path, user name or query makes the whole setting
    // unusable; it is not stripped.
    const Case cases[] = {
        {"feedback.example.org:8443", "https://feedback.example.org:8443/v1/feedback"},
        {"127.0.0.1:443", "https://127.0.0.1:443/v1/feedback"},
        {"[::1]:8443", "https://[::1]:8443/v1/feedback"},
        {"Feedback.Example.org:65535", "https://feedback.example.org:65535/v1/feedback"},
        {"feedback.example.org:0", ""},
        {"feedback.example.org:65536", ""},
        {"feedback.example.org:", ""},
        {"https://feedback.example.org", ""},
        {"feedback.example.org/v2", ""},
        {"user@feedback.example.org", ""},
        {"feedback.example.org?x=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const QString host = QString::fromUtf8(c.host);
        // An empty text gives an empty, invalid QUrl, so the same comparison serves the usable
        // hosts and the refused ones.
        const QUrl expected(QString::fromUtf8(c.endpoint));
        EXPECT_EQ(FeedbackService::submissionEndpoint(host), expected);
        EXPECT_EQ(FeedbackService::feedbackPage(FeedbackCategory::suggestion, host).isValid(),
                  expected.isValid());
        if (expected.isValid()) {
            // The port is compared separately because the page's address differs from the endpoint
            // in path and query. Both sides give -1 where no port is set.
            EXPECT_EQ(FeedbackService::feedbackPage(FeedbackCategory::suggestion, host).port(),
                      expected.port());
        }
    }
}

// Types the text into the form's message field as a user would.
void typeMessage(FeedbackSettingsView& form, const QString& text)
{
    // The widget is found by its object name; renaming it in the form makes this a null pointer
    // and crashes the tests that type.
    auto* editor = form.findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"));
    editor->setFocus();
    editor->selectAll();
    // Old text is removed first, so the cases of a loop do not add up. On an empty field the key
    // does nothing.
    QTest::keyClick(editor, Qt::Key_Delete);
    // The whole text travels in one key event. That keeps flags and accents in one piece, and it
    // gives the form a single large insertion to cut when the text is over the limit.
    QTest::sendKeyEvent(QTest::KeyAction::Click, editor, Qt::Key_unknown, text, Qt::NoModifier);
}

QString counter(FeedbackSettingsView& form)
{
    return form.findChild<QLabel*>(QStringLiteral("feedbackCounter"))->text();
}

TEST(FeedbackForm, SendsTenToFourThousandCharactersAsAReaderCountsThem)
{
    // The address only has to be valid for the button to become enabled; this test does not press
    // it, so nothing is sent.
    FeedbackSettingsView form(QUrl(QStringLiteral("http://127.0.0.1:9/v1/feedback")));
    form.resize(520, 480);
    form.show();
    auto* send = form.findChild<QPushButton*>(QStringLiteral("sendFeedbackButton"));
    // A reader sees one character, but it is two code points of two UTF-16 units each, four units
    // in all.
    const QString flag = QStringLiteral("🇳🇱");
    // The letter and its combining accent are two UTF-16 units and one visible character.
    const QString accented = QStringLiteral("e\u0301");
    struct Case {
        const char* what;
        QString text;
        bool canSend;
        QString counter;
    };
    // The counter shows the text as typed while the minimum applies to the trimmed text: 3 + 9 + 3
    // gives 15 on the counter, yet only nine characters count towards the ten. Nine flags are 36
    // UTF-16 units and still too few; ten accented letters are 20 units and count as exactly ten.
    const Case cases[] = {
        {"nine and spaces", QStringLiteral("   123456789   "), false, QStringLiteral("15/4,000")},
        {"ten", QStringLiteral("1234567890"), true, QStringLiteral("10/4,000")},
        {"nine flags", flag.repeated(9), false, QStringLiteral("9/4,000")},
        {"ten accents", accented.repeated(10), true, QStringLiteral("10/4,000")},
        {"4,000", QString(4000, u'a'), true, QStringLiteral("4000/4,000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeMessage(form, c.text);
        EXPECT_EQ(send->isEnabled(), c.canSend);
        EXPECT_EQ(counter(form), c.counter);
    }
    // Beyond the limit the text is cut, never inside a character.
    typeMessage(form, QString(3999, u'a') + flag + flag);
    const QString kept = form.findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"))->toPlainText();
    EXPECT_EQ(kept, QString(3999, u'a') + flag);
    EXPECT_EQ(counter(form), QStringLiteral("4000/4,000"));
    EXPECT_TRUE(send->isEnabled());
}

TEST(FeedbackForm, ShowsSendingThenThanksOrTheServersWordsAsPlainText)
{
    // The handler reads both variables by reference at the time of a request, so changing them
    // later changes what the same server answers.
    QByteArray answer = "{\"error\":\"<b>Rejected</b> <img src=x>\"}";
    int status = 422;
    LocalServer server([&](QTcpSocket* socket, const QByteArray&) { respond(socket, status, answer); });
    FeedbackSettingsView form(server.url());
    form.resize(520, 480);
    form.show();
    auto* send = form.findChild<QPushButton*>(QStringLiteral("sendFeedbackButton"));
    auto* statusLine = form.findChild<QLabel*>(QStringLiteral("feedbackStatus"));
    saveScreenshot(form, QStringLiteral("feedback-form-idle"));

    typeMessage(form, QStringLiteral("The wedge mix export drops channel 12."));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("suggestionCategory")), Qt::LeftButton);
    EXPECT_EQ(form.category(), FeedbackCategory::suggestion);
    QSignalSpy changes(&form, &FeedbackSettingsView::submissionStateChanged);
    QTest::mouseClick(send, Qt::LeftButton);
    // The state is checked straight after the click, without waiting, so the form has to enter it
    // within the click itself. That also disables the button before a second click could send the
    // message twice.
    EXPECT_EQ(form.submissionState(), FeedbackSettingsView::SubmissionState::submitting);
    EXPECT_EQ(send->text(), QStringLiteral("Sending…"));
    EXPECT_FALSE(send->isEnabled());
    saveScreenshot(form, QStringLiteral("feedback-form-sending"));
    // Typing meanwhile does not reset the state.
    QTest::keyClick(form.findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage")), Qt::Key_Period);
    EXPECT_EQ(form.submissionState(), FeedbackSettingsView::SubmissionState::submitting);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.submissionState() == FeedbackSettingsView::SubmissionState::failed; }, 30000));
    // The format is checked on its own because text() returns the markup unchanged even when the
    // label would render it; a label left on automatic detection could show it as rich text.
    EXPECT_EQ(statusLine->textFormat(), Qt::PlainText);
    EXPECT_TRUE(statusLine->text().contains(QStringLiteral("<b>Rejected</b> <img src=x>")));
    EXPECT_TRUE(statusLine->isVisible());
    saveScreenshot(form, QStringLiteral("feedback-form-failed"));
    // Editing clears the notice.
    QTest::keyClick(form.findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage")), Qt::Key_Period);
    // The failed attempt left the message in the field, which is why the next click can send it
    // again without retyping.
    EXPECT_EQ(form.submissionState(), FeedbackSettingsView::SubmissionState::idle);
    EXPECT_FALSE(statusLine->isVisible());

    // The new answer is set before the click, so the second request cannot meet the old one.
    status = 201;
    answer = "{}";
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.submissionState() == FeedbackSettingsView::SubmissionState::succeeded; }, 30000));
    // Success empties the field, and that change must not count as an edit: it would clear the
    // thanks just as typing cleared the failure notice.
    EXPECT_TRUE(form.findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"))->toPlainText().isEmpty());
    EXPECT_TRUE(statusLine->text().contains(QStringLiteral("Thank you — your feedback was sent.")));
    saveScreenshot(form, QStringLiteral("feedback-form-sent"));
    // One request per click also shows that typing during the first submission sent nothing more.
    // The last one still carries the chosen category, so a failure does not reset it.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests.last().contains("\"category\":\"suggestion\""));
}

TEST(FeedbackForm, ABuildWithoutAServiceSaysSo)
{
    // The braces matter: with parentheses this line would declare a function instead of creating a
    // form.
    FeedbackSettingsView form{QUrl()};
    form.resize(520, 480);
    form.show();
    // The text is well over ten characters, so a disabled button can only come from the missing
    // service.
    typeMessage(form, QStringLiteral("This cannot be sent anywhere."));
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("sendFeedbackButton"))->isEnabled());
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("feedbackQueueNote"))->text(),
              QStringLiteral("Feedback is not available in this build of Tarvelo."));
    saveScreenshot(form, QStringLiteral("feedback-form-unavailable"));
}

TEST(LocalDiagnosticReport, TenLinesWithThisMachinesValuesAndNoFinalNewline)
{
    // A fixed time in UTC makes the line predictable; its 250 milliseconds are dropped and not
    // shown.
    const QString text =
        LocalDiagnosticReport::text(QDateTime(QDate(2026, 12, 14), QTime(18, 5, 9, 250), Qt::UTC));
    // split() keeps empty parts, so the blank ninth line counts and a final newline would show as
    // an eleventh.
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_EQ(lines[0], QStringLiteral("Tarvelo — Local Diagnostic Report"));
    EXPECT_EQ(lines[1], QStringLiteral("Generated: 2026-12-14T18:05:09Z"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("App version: ")));
    EXPECT_EQ(lines[5], QStringLiteral("Architecture: ") + QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(lines[6], QStringLiteral("Processor count: ") + QString::number(QThread::idealThreadCount()));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Physical memory: ")));
    // 17 is the length of "Physical memory: ". The conversion gives 0 for anything but plain
    // digits, so a value with a unit behind it would fail as well.
    EXPECT_GT(lines[7].mid(17).toULongLong(), 0u);
    EXPECT_EQ(lines[8], QString());
    EXPECT_EQ(lines[9],
              QStringLiteral(
                  "No stage document contents, account tokens, personal data, or telemetry are included."));
}

TEST(LocalDiagnosticReport, SavesWhereChosenReplacingAFileAndReportsAFailedWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.txt"));
    {
        // The inner block closes the file, and so writes it out, before the report replaces it.
        // The file has to exist for the overwrite question to appear.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100'000, 'o'));
    }
    // The dialog proposes the report's name; saving over a file asks first.
    onNextModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Tarvelo-Diagnostics.txt")));
        saveScreenshot(*dialog, QStringLiteral("diagnostic-report-dialog"));
        dialog->selectFile(path);
        // The question opens from within accept(), so its handler must be in place before that
        // call; otherwise nobody would answer it.
        onNextModal([](QWidget* question) {
            qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
        });
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and being virtual it still runs the file dialog's own version with its
        // overwrite check.
        static_cast<QDialog*>(dialog)->accept();
    });
    LocalDiagnosticReport::create(nullptr);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split(u'\n').size(), 10);

    // Cancelled: nothing is written.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    onNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    LocalDiagnosticReport::create(nullptr);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    // A place nothing can be written to (inside a file): the alert says why.
    const QString unwritable = path + QStringLiteral("/Report.txt");
    // Both texts stay empty if no alert appears, so the title check below fails in that case too.
    QString alertTitle;
    QString alertText;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // ASSERT leaves only this handler, not the test.
        ASSERT_NE(dialog, nullptr);
        onNextModal([&](QWidget* alert) {
            auto* box = qobject_cast<QMessageBox*>(alert);
            ASSERT_NE(box, nullptr);
            alertTitle = box->text();
            alertText = box->informativeText();
            // Closing the alert lets create() return; the texts are copied out before that.
            box->accept();
        });
        dialog->selectFile(unwritable);
        static_cast<QDialog*>(dialog)->accept();
    });
    LocalDiagnosticReport::create(nullptr);
    EXPECT_EQ(alertTitle, QStringLiteral("Could not save the diagnostic report"));
    EXPECT_FALSE(alertText.isEmpty());
    // The failed save must leave the earlier report alone, which served here as the supposed
    // directory.
    EXPECT_EQ(QString::fromUtf8(QFile(path).exists() ? "kept" : "gone"), QStringLiteral("kept"));
}

} // namespace
