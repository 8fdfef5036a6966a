#pragma once

// A server on 127.0.0.1 that answers the way no well-behaved service does
// (an endless body, a gigabyte, endless headers, a slow drip, bytes that are
// not HTTP), and a watch over the calling thread's event loop that measures
// how long the client under test holds it up and how much memory it takes.
// Needs Qt Network in the consumer (see CMakeLists.txt of this folder).

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include <malloc.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace rivora::testing {

// What the server sends once a whole request has arrived: `head` at once,
// then `unit` again and again, `unitCount` times (-1: until the client goes),
// as fast as the client takes it or one every `unitInterval`.
struct HostileAnswer {
    QByteArray head;
    QByteArray unit;
    qint64 unitCount = -1;
    std::chrono::milliseconds unitInterval{0};
    // Whether the connection is closed once everything has been sent.
    bool closeAtEnd = true;
};

// Serves every connection with one HostileAnswer from a thread of its own,
// so that writing it never holds up the thread of the client under test.
class HostileHttpServer {
public:
    explicit HostileHttpServer(HostileAnswer answer) : m_thread(std::move(answer))
    {
        m_thread.start();
        m_thread.ready.acquire();
    }
    ~HostileHttpServer()
    {
        m_thread.quit();
        m_thread.wait();
    }
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_thread.port.load()).arg(path));
    }
    // Whole requests read so far.
    int requestCount() const { return m_thread.requests.load(); }
    // Bytes of answers written so far.
    qint64 bytesSent() const { return m_thread.sent.load(); }
    // Whether `count` connections (in all, since the last wait) have ended,
    // closed by either side, within `bound`; returns as soon as they have.
    bool waitForClosedConnections(int count, std::chrono::milliseconds bound)
    {
        return m_thread.closed.tryAcquire(count, int(bound.count()));
    }

private:
    class Thread : public QThread {
    public:
        explicit Thread(HostileAnswer answer) : answer(std::move(answer)) {}

        HostileAnswer answer;
        QSemaphore ready;
        std::atomic<quint16> port{0};
        std::atomic<int> requests{0};
        std::atomic<qint64> sent{0};
        QSemaphore closed;

    protected:
        void run() override
        {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            port = server.serverPort();
            QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
                while (QTcpSocket* socket = server.nextPendingConnection())
                    serve(socket);
            });
            ready.release();
            exec();
        }

    private:
        // Keeps a little ahead of the client, never a pile of unsent bytes.
        static constexpr qint64 aheadBytes = 64 * 1024;

        void serve(QTcpSocket* socket)
        {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::stateChanged, socket,
                             [this, counted = false](QAbstractSocket::SocketState state) mutable {
                                 if (state != QAbstractSocket::UnconnectedState || counted) return;
                                 counted = true;
                                 closed.release();
                             });
            auto request = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
                if (*answered) {
                    socket->readAll();
                    return;
                }
                request->append(socket->readAll());
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0) return;
                qsizetype length = 0;
                for (const QByteArray& line : request->left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (request->size() < end + 4 + length) return;
                *answered = true;
                request->clear();
                ++requests;
                answerOn(socket);
            });
        }

        void write(QTcpSocket* socket, const QByteArray& bytes)
        {
            if (socket->state() != QAbstractSocket::ConnectedState) return;
            sent += socket->write(bytes);
        }

        void answerOn(QTcpSocket* socket)
        {
            write(socket, answer.head);
            auto left = std::make_shared<qint64>(answer.unitCount);
            const auto finishIfDone = [this, socket, left] {
                if (*left != 0) return false;
                if (answer.closeAtEnd) socket->disconnectFromHost();
                return true;
            };
            if (answer.unit.isEmpty()) *left = 0;
            if (finishIfDone()) return;
            if (answer.unitInterval.count() > 0) {
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [this, socket, left, finishIfDone, drip] {
                    write(socket, answer.unit);
                    if (*left > 0) --*left;
                    if (finishIfDone()) drip->stop();
                });
                drip->start(answer.unitInterval);
                return;
            }
            const auto pump = [this, socket, left, finishIfDone] {
                while (*left != 0 && socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < aheadBytes) {
                    write(socket, answer.unit);
                    if (*left > 0) --*left;
                }
                finishIfDone();
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
        }
    };

    Thread m_thread;
};

// Bytes the process holds on its heap now, every thread's allocations
// counted; the sanitizer's own count where it replaces the allocator.
inline qint64 heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

inline std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Watches the thread it is made on with a 10 ms timer while that thread's
// event loop runs: the longest time between two ticks (wall clock, which a
// busy machine lengthens by itself), the most processor time the thread
// spent between two ticks (its own work only, which no other process
// lengthens) and the heap's highest growth over its size at the start.
class EventLoopWatch {
public:
    EventLoopWatch() : m_heapAtStart(heapBytesInUse()), m_peakHeap(m_heapAtStart)
    {
        m_clock.start();
        m_lastCpu = threadCpuTime();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_timer.start(10);
    }

    std::chrono::milliseconds longestGap() const { return std::chrono::milliseconds(m_longestGap); }
    std::chrono::milliseconds longestBusyStretch() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longestCpu);
    }
    qint64 peakHeapGrowth() const { return std::max<qint64>(0, m_peakHeap - m_heapAtStart); }

    // Takes one last reading now (the event loop may not have ticked since).
    void stop()
    {
        tick();
        m_timer.stop();
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longestGap = std::max(m_longestGap, now - m_lastTick);
        m_lastTick = now;
        const std::chrono::nanoseconds cpu = threadCpuTime();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
        m_peakHeap = std::max(m_peakHeap, heapBytesInUse());
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
    std::chrono::nanoseconds m_lastCpu{0};
    std::chrono::nanoseconds m_longestCpu{0};
    qint64 m_heapAtStart;
    qint64 m_peakHeap;
};

} // namespace rivora::testing
