// Stand-in proxy core for tests, the bench and the demo. Started as
//
//     TALVEROCore <port>
//
// it connects to 127.0.0.1:<port>, reads one JSON request a line ({"method", "data",
// "default-value", "id"}) and answers each with one line {"method", "data", "id"}.
//
// Default answers of the client's methods:
//   initClash true (afterwards getIsInit true; before it false), forceGc, resetTraffic,
//   closeConnections, startLog, stopLog, startListener, stopListener true;
//   validateConfig, updateConfig, changeProxy "" (accepted);
//   getProxies     a JSON text: "GLOBAL" (Selector) listing the groups "节点选择" (Selector) and
//                  "自动选择" (URLTest) and "DIRECT"; the groups list nodes "香港 01",
//                  "日本 01", "美国 01";
//   getTraffic     the JSON text {"up":1024,"down":4096};
//   getTotalTraffic the JSON text {"up":1048576,"down":8388608};
//   asyncTestDelay the JSON text of a Delay: name from "proxy-name" of the request data, url from
//                  "test-url", value 42;
//   getExternalProviders "[]";
//   shutdown       true, then the program exits;
//   anything else  null.
//
// Environment:
//   TALV_CORE_SCRIPT   path of a JSON script (below) that changes the behaviour.
//   TALV_CORE_JOURNAL  path of a journal; one JSON object a line, appended and flushed:
//                      {"connection":n,"event":"connected"} when connection n (1, 2, ...) is made,
//                      {"connection":n,"line":"<received line>"} for every line received,
//                      {"connection":n,"event":"ended"} when the client ended connection n.
//
// Script:
//   {
//     "connect_delay_ms": n,                  wait n ms after the start before connecting
//     "linger_ms": n,                         stay n ms after the last connection has ended
//     "cleanup_ms": n,                        take n ms to clean up once it ends of its own
//                                             accord, then journal {"event":"exited"}
//                                             (a core that outlives its client)
//     "on_connect": [<chunk>, ...],           written on every new connection before anything
//     "methods": {
//       "<method>": <behaviour>               for every call of the method, or
//       "<method>": [<behaviour>, ...]        one per call in arrival order; the last repeats
//     }
//   }
//
//   <behaviour> keys, all optional:
//     "data": <any JSON>     the answer's data (null included) in place of the default; data of
//                            another kind than the method's (42 for a text) is a wrong-kind reply
//     "echo": true           the answer's data is the request's data
//     "delay_ms": n          answer n ms after the request came (other requests go on meanwhile)
//     "no_answer": true      never answer
//     "duplicate": true      write the answer twice (same id)
//     "push": [<message>]    before the answer, one `message` line each: an object is an
//                            AppMessage ({"type","data"}) sent as its JSON text; a string is
//                            sent as the data text unchanged
//     "push_id": "<id>"      the id of those `message` lines (default: none)
//     "raw": [<chunk>]       written before the answer (after the pushes)
//     "reconnect": true      open a new connection as soon as the request comes; the answer is
//                            still written on the connection the request came on
//     "split_utf8": true     write the answer in two parts cut inside its first multi-byte
//                            character, "split_pause_ms" (default 30) apart
//     "unterminated": true   write the answer without its "\n", then close the connection
//     "close": true          close the connection after the answer
//     "crash": true          die at once (SIGKILL) when the request comes; no answer
//     "stdout_bytes": n      write n bytes to standard output (blocking) before the answer
//     "exit": true|false     exit after the answer (shutdown: true unless given)
//     "by_proxy": {"<name>": <behaviour>}   asyncTestDelay: the behaviour of the request whose
//                            "proxy-name" is <name>, its keys over the others
//     "delay_value": n       asyncTestDelay: the answer's value (default 42); null for none
//     "delay_url": "<url>"   asyncTestDelay: the answer's url (default: the request's "test-url")
//
//   <chunk>: a string (its UTF-8 bytes, written verbatim: add "\n" yourself), or an object
//     {"text": "...", "pause_ms": n} / {"hex": "e4bd", "pause_ms": n}: the bytes, then a pause
//     before the next chunk.
//
// The program exits when its last connection has ended.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

QJsonObject readScript()
{
    const QByteArray path = qgetenv("TALV_CORE_SCRIPT");
    if (path.isEmpty())
        return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "TALVEROCore: cannot read script %s\n", path.constData());
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        std::fprintf(stderr, "TALVEROCore: script %s is no JSON object\n", path.constData());
    return document.object();
}

QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: wrap it to let QJsonDocument write it, then cut the wrapping off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString text(const QJsonValue &value)
{
    return QString::fromUtf8(compact(value));
}

QJsonValue defaultProxies()
{
    auto node = [](const char *name, const char *type) {
        return QJsonObject{{"name", QString::fromUtf8(name)}, {"type", QString::fromUtf8(type)}};
    };
    const QJsonArray nodes{QString::fromUtf8("香港 01"), QString::fromUtf8("日本 01"),
                           QString::fromUtf8("美国 01")};
    QJsonObject proxies;
    proxies.insert("GLOBAL",
                   QJsonObject{{"name", "GLOBAL"},
                               {"type", "Selector"},
                               {"now", QString::fromUtf8("节点选择")},
                               {"all", QJsonArray{QString::fromUtf8("节点选择"),
                                                  QString::fromUtf8("自动选择"), "DIRECT"}}});
    proxies.insert(QString::fromUtf8("节点选择"),
                   QJsonObject{{"name", QString::fromUtf8("节点选择")},
                               {"type", "Selector"},
                               {"now", QString::fromUtf8("香港 01")},
                               {"all", nodes}});
    proxies.insert(QString::fromUtf8("自动选择"),
                   QJsonObject{{"name", QString::fromUtf8("自动选择")},
                               {"type", "URLTest"},
                               {"now", QString::fromUtf8("日本 01")},
                               {"all", nodes}});
    proxies.insert("DIRECT", node("DIRECT", "Direct"));
    proxies.insert(QString::fromUtf8("香港 01"), node("香港 01", "Shadowsocks"));
    proxies.insert(QString::fromUtf8("日本 01"), node("日本 01", "Vmess"));
    proxies.insert(QString::fromUtf8("美国 01"), node("美国 01", "Trojan"));
    return text(proxies);
}

struct Chunk
{
    QByteArray bytes;
    int pauseMs = 0;
    std::function<void()> action; // run in order with the writes
};

QList<Chunk> chunksOf(const QJsonArray &list)
{
    QList<Chunk> chunks;
    for (const QJsonValue &item : list) {
        if (item.isString()) {
            chunks.append({item.toString().toUtf8(), 0, {}});
            continue;
        }
        const QJsonObject o = item.toObject();
        QByteArray bytes = o.contains("hex")
                               ? QByteArray::fromHex(o.value("hex").toString().toLatin1())
                               : o.value("text").toString().toUtf8();
        chunks.append({bytes, o.value("pause_ms").toInt(), {}});
    }
    return chunks;
}

// One connection to the client, on a plain socket: the client may end its sending side while
// this side still writes (answers to requests that came before), which the core must allow.
// Writes go through an ordered queue of chunks, pauses and actions.
class Link final : public QObject
{
public:
    Link(QObject *parent, int number) : QObject(parent), number(number) {}
    ~Link() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    const int number;
    int pendingAnswers = 0;
    bool clientEnded = false;
    std::function<void(const QByteArray &)> onLine;
    std::function<void()> onClientEnded;
    std::function<void()> onGone; // both sides ended; the link may be deleted

    bool open(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
        return true;
    }

    void enqueue(QList<Chunk> chunks)
    {
        for (Chunk &c : chunks)
            m_queue.push_back(std::move(c));
        pump();
    }

    // Ends this side (the client reads end of input) once everything queued is written.
    void endOurSide()
    {
        enqueue({Chunk{{}, 0, [this] {
                           if (m_ourSideEnded)
                               return;
                           m_ourSideEnded = true;
                           ::shutdown(m_fd, SHUT_WR);
                           checkGone();
                       }}});
    }

    void closeWhenIdle()
    {
        if (pendingAnswers == 0)
            endOurSide();
    }

private:
    void readSome()
    {
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n > 0) {
            m_input.append(buffer, n);
            // Answers to the lines of one read leave together.
            m_batching = true;
            qsizetype start = 0;
            qsizetype end;
            while ((end = m_input.indexOf('\n', start)) >= 0) {
                onLine(m_input.sliced(start, end - start));
                start = end + 1;
            }
            m_input.remove(0, start);
            m_batching = false;
            flushOut();
            return;
        }
        // End of input (or a reset): the client will send nothing more.
        m_notifier->setEnabled(false);
        clientEnded = true;
        if (n < 0)
            m_ourSideEnded = true; // nothing can be written either
        onClientEnded();
        closeWhenIdle();
        checkGone();
    }

    void flushOut()
    {
        qsizetype done = 0;
        while (!m_ourSideEnded && done < m_out.size()) {
            const ssize_t n =
                ::send(m_fd, m_out.constData() + done, size_t(m_out.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_ourSideEnded = true; // the client is gone
                checkGone();
                break;
            }
            done += n;
        }
        m_out.clear();
    }

    void pump()
    {
        while (!m_paused && !m_queue.empty()) {
            Chunk chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_out.append(chunk.bytes);
            if (chunk.action || chunk.pauseMs > 0)
                flushOut();
            if (chunk.action)
                chunk.action();
            if (chunk.pauseMs > 0) {
                m_paused = true;
                QTimer::singleShot(chunk.pauseMs, this, [this] {
                    m_paused = false;
                    pump();
                });
            }
        }
        if (!m_batching)
            flushOut();
    }

    void checkGone()
    {
        if (clientEnded && m_ourSideEnded && !m_gone) {
            m_gone = true;
            QTimer::singleShot(0, this, [this] { onGone(); });
        }
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_input;
    QByteArray m_out;
    bool m_batching = false;
    std::deque<Chunk> m_queue;
    bool m_paused = false;
    bool m_ourSideEnded = false;
    bool m_gone = false;
};

class Core final : public QObject
{
public:
    Core(quint16 port, QJsonObject script) : m_port(port), m_script(std::move(script))
    {
        const QByteArray journal = qgetenv("TALV_CORE_JOURNAL");
        if (!journal.isEmpty()) {
            m_journal.setFileName(QString::fromLocal8Bit(journal));
            if (!m_journal.open(QIODevice::WriteOnly | QIODevice::Append))
                std::fprintf(stderr, "TALVEROCore: cannot open journal\n");
        }
    }

    void connectLink()
    {
        auto *link = new Link(this, ++m_links);
        if (!link->open(m_port)) {
            std::fprintf(stderr, "TALVEROCore: connection %d to port %u failed\n", link->number,
                         unsigned(m_port));
            delete link;
            if (m_open == 0)
                QCoreApplication::exit(1);
            return;
        }
        ++m_open;
        link->onLine = [this, link](const QByteArray &line) {
            journal(QJsonObject{{"connection", link->number}, {"line", QString::fromUtf8(line)}});
            handle(link, QJsonDocument::fromJson(line).object());
        };
        link->onClientEnded = [this, link] {
            journal(QJsonObject{{"connection", link->number}, {"event", "ended"}});
        };
        link->onGone = [this, link] {
            link->deleteLater();
            if (--m_open == 0)
                QTimer::singleShot(m_script.value("linger_ms").toInt(), Qt::PreciseTimer, this,
                                   [this] {
                                       if (m_open == 0)
                                           QCoreApplication::exit(0);
                                   });
        };
        journal(QJsonObject{{"connection", link->number}, {"event", "connected"}});
        link->enqueue(chunksOf(m_script.value("on_connect").toArray()));
    }

    // The clean-up of a program that ends of its own accord.
    void cleanUp()
    {
        QThread::msleep(ulong(m_script.value("cleanup_ms").toInt()));
        journal(QJsonObject{{"event", "exited"}});
    }

private:
    void journal(const QJsonObject &entry)
    {
        if (!m_journal.isOpen())
            return;
        m_journal.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        m_journal.flush();
    }

    QJsonObject behaviourFor(const QString &method)
    {
        const QJsonValue entry = m_script.value("methods").toObject().value(method);
        const int call = m_calls[method]++;
        if (entry.isArray()) {
            const QJsonArray list = entry.toArray();
            if (list.isEmpty())
                return {};
            return list.at(std::min<qsizetype>(call, list.size() - 1)).toObject();
        }
        return entry.toObject();
    }

    QJsonValue defaultAnswer(const QString &method, const QJsonValue &data, const QJsonObject &b)
    {
        if (method == "initClash") {
            m_initialised = true;
            return true;
        }
        if (method == "getIsInit")
            return m_initialised;
        if (method == "validateConfig" || method == "updateConfig" || method == "changeProxy")
            return QString();
        if (method == "getProxies")
            return defaultProxies();
        if (method == "getTraffic")
            return QStringLiteral(R"({"up":1024,"down":4096})");
        if (method == "getTotalTraffic")
            return QStringLiteral(R"({"up":1048576,"down":8388608})");
        if (method == "asyncTestDelay") {
            const QJsonObject params = QJsonDocument::fromJson(data.toString().toUtf8()).object();
            return text(QJsonObject{
                {"name", params.value("proxy-name").toString()},
                {"url", b.contains("delay_url") ? b.value("delay_url").toString()
                                                : params.value("test-url").toString()},
                {"value", b.contains("delay_value") ? b.value("delay_value") : QJsonValue(42)}});
        }
        if (method == "getExternalProviders")
            return QStringLiteral("[]");
        static const QStringList flags{"forceGc", "resetTraffic",  "closeConnections", "startLog",
                                       "stopLog", "startListener", "stopListener",     "shutdown"};
        if (flags.contains(method))
            return true;
        return QJsonValue::Null;
    }

    void handle(Link *link, const QJsonObject &request)
    {
        const QString method = request.value("method").toString();
        const QJsonValue id = request.value("id");
        const QJsonValue data = request.value("data");
        QJsonObject b = behaviourFor(method);
        if (method == QLatin1String("asyncTestDelay") && b.contains("by_proxy")) {
            const QJsonObject params = QJsonDocument::fromJson(data.toString().toUtf8()).object();
            const QJsonObject own = b.value("by_proxy")
                                        .toObject()
                                        .value(params.value("proxy-name").toString())
                                        .toObject();
            for (auto it = own.begin(); it != own.end(); ++it)
                b.insert(it.key(), it.value());
        }

        if (b.value("crash").toBool()) {
            std::fflush(stdout);
#ifdef SIGKILL
            std::raise(SIGKILL);
#endif
            std::abort();
        }
        if (b.value("reconnect").toBool())
            connectLink();
        if (b.value("no_answer").toBool())
            return;

        QJsonValue answer = b.contains("data") ? b.value("data") : defaultAnswer(method, data, b);
        if (b.value("echo").toBool())
            answer = data;
        const bool exitAfter =
            b.contains("exit") ? b.value("exit").toBool() : method == QLatin1String("shutdown");

        ++link->pendingAnswers;
        const QPointer<Link> target(link);
        auto respond = [this, target, method, id, answer, b, exitAfter] {
            if (!target)
                return;
            --target->pendingAnswers;
            answerNow(target, method, id, answer, b, exitAfter);
        };
        const int delay = b.value("delay_ms").toInt();
        if (delay > 0)
            QTimer::singleShot(delay, link, respond);
        else
            respond();
    }

    void answerNow(Link *link, const QString &method, const QJsonValue &id,
                   const QJsonValue &answer, const QJsonObject &b, bool exitAfter)
    {
        QList<Chunk> chunks;
        if (const qint64 flood = b.value("stdout_bytes").toInteger(); flood > 0) {
            const QByteArray block(64 * 1024, 'o');
            for (qint64 left = flood; left > 0; left -= block.size())
                std::fwrite(block.constData(), 1, size_t(std::min<qint64>(left, block.size())),
                            stdout);
            std::fflush(stdout);
        }
        for (const QJsonValue &message : b.value("push").toArray()) {
            const QString data = message.isString() ? message.toString() : text(message);
            QJsonObject line{{"method", "message"}, {"data", data}};
            if (b.contains("push_id"))
                line.insert("id", b.value("push_id"));
            chunks.append({compact(line) + '\n', 0, {}});
        }
        chunks += chunksOf(b.value("raw").toArray());

        QJsonObject reply{{"method", method}, {"data", answer}};
        if (!id.isUndefined())
            reply.insert("id", id);
        const QByteArray line = compact(reply);
        if (b.value("unterminated").toBool()) {
            chunks.append({line, 0, {}});
            link->enqueue(chunks);
            link->endOurSide();
            return;
        }
        const QByteArray full = line + '\n';
        qsizetype cut = -1;
        if (b.value("split_utf8").toBool()) {
            for (qsizetype i = 0; i < full.size(); ++i) {
                if ((uchar(full[i]) & 0xC0) == 0xC0) {
                    cut = i + 1;
                    break;
                }
            }
        }
        if (cut > 0) {
            chunks.append({full.left(cut), b.value("split_pause_ms").toInt(30), {}});
            chunks.append({full.mid(cut), 0, {}});
        } else {
            chunks.append({full, 0, {}});
        }
        if (b.value("duplicate").toBool())
            chunks.append({full, 0, {}});
        if (exitAfter)
            chunks.append({{}, 0, [] { QCoreApplication::exit(0); }});
        link->enqueue(chunks);
        if (b.value("close").toBool())
            link->endOurSide();
        if (link->clientEnded)
            link->closeWhenIdle();
    }

    quint16 m_port;
    QJsonObject m_script;
    QFile m_journal;
    QHash<QString, int> m_calls;
    int m_links = 0;
    int m_open = 0;
    bool m_initialised = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: TALVEROCore <port>\n");
        return 2;
    }
    bool ok = false;
    const uint port = QByteArray(argv[1]).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "TALVEROCore: bad port %s\n", argv[1]);
        return 2;
    }
    const QJsonObject script = readScript();
    const int connectDelay = script.value("connect_delay_ms").toInt();
    Core core(quint16(port), script);
    QTimer::singleShot(connectDelay, Qt::PreciseTimer, &core, [&core] { core.connectLink(); });
    const int code = app.exec();
    core.cleanUp();
    return code;
}
