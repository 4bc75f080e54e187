// The client's start-up: the time from starting the program TALVERO to its first shown window and
// to its first drawn frame, of the desktop form and of the phone and television forms on a first
// start (no stored sign-in: each opens its login screen), and its resident memory after 10 s idle
// with a 1,000-node profile applied (offscreen, stand-in core, a local subscription server).
// Medians of several runs, with their spread.
//
//     bench_startup [runs] [idle seconds]
//
// Uses the test build of the program, whose test driver tells when the window is shown and
// imports the profile. A bare Qt Widgets program that shows one empty window is measured the
// same way in the same run, and each figure of the client is printed beside its own.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int nodeCount = 1000;

QString nodeName(int i)
{
    static const char *const regions[] = {"香港", "日本", "美国", "新加坡", "台湾", "英国"};
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(regions[i % 6]))
        .arg(i, 4, 10, QLatin1Char('0'));
}

// The subscription: a core configuration with 1,000 nodes.
QByteArray profileYaml()
{
    QByteArray yaml = "mixed-port: 7790\nmode: rule\nproxies:\n";
    for (int i = 0; i < nodeCount; ++i) {
        yaml += "  - {name: \"" + nodeName(i).toUtf8() +
                "\", type: ss, server: 127.0.0.1, port: " + QByteArray::number(20000 + i) +
                ", cipher: aes-128-gcm, password: bench}\n";
    }
    yaml += "proxy-groups:\n  - name: 节点选择\n    type: select\n    proxies:\n";
    for (int i = 0; i < nodeCount; ++i)
        yaml += "      - \"" + nodeName(i).toUtf8() + "\"\n";
    yaml += "rules:\n  - MATCH,节点选择\n";
    return yaml;
}

// The stand-in core's answer to getProxies for that profile.
QJsonObject coreScript()
{
    QJsonArray all;
    QJsonObject proxies;
    for (int i = 0; i < nodeCount; ++i) {
        all.append(nodeName(i));
        proxies.insert(nodeName(i), QJsonObject{{"name", nodeName(i)}, {"type", "Shadowsocks"}});
    }
    const QString group = QStringLiteral("节点选择");
    proxies.insert(
        group,
        QJsonObject{{"name", group}, {"type", "Selector"}, {"now", nodeName(0)}, {"all", all}});
    proxies.insert("GLOBAL", QJsonObject{{"name", "GLOBAL"},
                                         {"type", "Selector"},
                                         {"now", group},
                                         {"all", QJsonArray{group, "DIRECT"}}});
    proxies.insert("DIRECT", QJsonObject{{"name", "DIRECT"}, {"type", "Direct"}});
    const QString text = QString::fromUtf8(QJsonDocument(proxies).toJson(QJsonDocument::Compact));
    return QJsonObject{{"methods", QJsonObject{{"getProxies", QJsonObject{{"data", text}}}}}};
}

// A one-route HTTP server on 127.0.0.1 serving the subscription, on its own thread.
class SubscriptionServer final : public QThread
{
public:
    quint16 port = 0;
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        m_ready = true;
        const QByteArray body = profileYaml();
        while (!isInterruptionRequested()) {
            if (!server.waitForNewConnection(100))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nConnection: close\r\n"
                "subscription-userinfo: upload=0; download=0; total=107374182400; expire=0\r\n"
                "Content-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            delete socket;
        }
    }
    bool ready() const { return m_ready; }

private:
    std::atomic<bool> m_ready{false};
};

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A pause after a program ends, so that the next start is not measured while the last one's
// helpers (its core, for one) and its disk writes are still ending.
void settle()
{
    QThread::msleep(1000);
}

struct Events
{
    std::optional<qint64> windowShown;
    std::optional<qint64> firstFrame;
    std::optional<qint64> initialised;
    bool failed = false;
};

Events readEvents(const QString &file)
{
    Events events;
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : report.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString name = event.value("event").toString();
        const qint64 ms = qint64(event.value("ms").toDouble());
        if (name == "windowShown")
            events.windowShown = ms;
        else if (name == "firstFrame")
            events.firstFrame = ms;
        else if (name == "reached" && event.value("condition").toString() == "initialised")
            events.initialised = ms;
        else if (name == "failed")
            events.failed = true;
    }
    return events;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run
{
    QTemporaryDir home;
    QString report = home.filePath("report.jsonl");
    QProcess process;
    qint64 started = 0; // when the program was started, after its files were written

    // `deviceType`: the form to start ("phone"); empty: the desktop form. The home folder is
    // fresh: no sign-in is stored, so every form opens its login screen.
    void start(const QJsonArray &script, const QString &deadOrigin, const QString &deviceType = {})
    {
        QFile scriptFile(home.filePath("driver.json"));
        scriptFile.open(QIODevice::WriteOnly);
        scriptFile.write(QJsonDocument(script).toJson());
        scriptFile.close();
        QFile core(home.filePath("core.json"));
        core.open(QIODevice::WriteOnly);
        core.write(QJsonDocument(coreScript()).toJson(QJsonDocument::Compact));
        core.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TALV_API_ORIGIN", deadOrigin);
        environment.insert("TALV_GEOIP_ORIGIN", deadOrigin);
        environment.insert("TALV_REMOTE_DOCUMENT_URL", deadOrigin + "/config.json");
        environment.insert("TALV_TEST_DRIVER", scriptFile.fileName());
        environment.insert("TALV_TEST_REPORT", report);
        environment.insert("TALV_CORE_SCRIPT", core.fileName());
        if (!deviceType.isEmpty())
            environment.insert("TALV_DEVICE_TYPE", deviceType);
        if (!environment.contains("TALV_IMAGE_KEY") && !environment.contains("TALV_IMAGE_KEY_FILE"))
            environment.insert("TALV_IMAGE_KEY_FILE", QStringLiteral(TALV_PICTURE_KEY_FILE));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(home.filePath("client.log"));
        started = QDateTime::currentMSecsSinceEpoch();
        process.start(QStringLiteral(TALV_PROGRAM), {});
    }

    // Waits until `done` holds for the report, at most `limitMs`.
    template <class F> Events waitFor(F done, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        Events events;
        while (timer.elapsed() < limitMs && process.state() != QProcess::NotRunning) {
            events = readEvents(report);
            if (done(events) || events.failed)
                return events;
            QThread::msleep(2);
        }
        return readEvents(report);
    }

    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        settle();
    }
};

// The bare program: started, and the moment its window was first shown, or none.
struct BareRun
{
    QTemporaryDir home;
    QString report = home.filePath("shown");
    QProcess process;
    qint64 started = 0;

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        started = QDateTime::currentMSecsSinceEpoch();
        process.start(QStringLiteral(TALV_BARE_WINDOW), {report});
    }

    std::optional<qint64> waitShown(int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limitMs && process.state() != QProcess::NotRunning) {
            QFile file(report);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                if (!text.isEmpty())
                    return text.toLongLong();
            }
            QThread::msleep(2);
        }
        return std::nullopt;
    }

    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        settle();
    }
};

// "median M ms (min-max, N runs)": the runs' spread beside their median.
QByteArray figure(const std::vector<double> &values)
{
    if (values.empty())
        return "no runs";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("median %1 ms (%2-%3, %4 runs)")
        .arg(median(values), 0, 'f', 0)
        .arg(*low, 0, 'f', 0)
        .arg(*high, 0, 'f', 0)
        .arg(values.size())
        .toUtf8();
}

double ratio(double client, double bare)
{
    return bare > 0 ? client / bare : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int idleSeconds = argc > 2 ? std::max(0, atoi(argv[2])) : 10;
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());

    // 1. Start to first window and first frame, the bare program's first window beside it.
    // The phone and television forms, each beside the desktop form in every run.
    const QStringList otherForms{QStringLiteral("phone"), QStringLiteral("tv")};
    std::vector<double> shown, frame, bareShown;
    std::vector<std::vector<double>> formShown(otherForms.size());
    std::vector<std::vector<double>> formFrame(otherForms.size());
    for (int i = 0; i < runs; ++i) {
        BareRun bare;
        bare.start();
        const std::optional<qint64> bareAt = bare.waitShown(20000);
        bare.stop();
        if (bareAt)
            bareShown.push_back(double(*bareAt - bare.started));

        Run run;
        const QJsonArray script{QJsonObject{{"wait", "firstFrame"}}};
        run.start(script, dead);
        const Events events =
            run.waitFor([](const Events &e) { return e.firstFrame.has_value(); }, 20000);
        run.stop();
        if (!events.windowShown || !events.firstFrame) {
            std::fprintf(stderr, "run %d: no window\n", i + 1);
            continue;
        }
        shown.push_back(double(*events.windowShown - run.started));
        frame.push_back(double(*events.firstFrame - run.started));

        for (qsizetype f = 0; f < otherForms.size(); ++f) {
            Run form;
            form.start(script, dead, otherForms.at(f));
            const Events formEvents =
                form.waitFor([](const Events &e) { return e.firstFrame.has_value(); }, 20000);
            form.stop();
            if (!formEvents.windowShown) {
                std::fprintf(stderr, "run %d: no %s window\n", i + 1, qPrintable(otherForms.at(f)));
                continue;
            }
            formShown[f].push_back(double(*formEvents.windowShown - form.started));
            if (formEvents.firstFrame)
                formFrame[f].push_back(double(*formEvents.firstFrame - form.started));
        }
    }
    std::printf("start to first shown window: %s; bare window %s; %.2fx the bare program "
                "(target: under 300 ms, within 2x)\n",
                figure(shown).constData(), figure(bareShown).constData(),
                ratio(median(shown), median(bareShown)));
    std::printf("start to first drawn frame:  %s\n", figure(frame).constData());
    for (qsizetype f = 0; f < otherForms.size(); ++f) {
        std::printf("%s form (login screen), start to first shown window: %s; %.2fx the bare "
                    "program (target: within 2x)\n",
                    qPrintable(otherForms.at(f)), figure(formShown[f]).constData(),
                    ratio(median(formShown[f]), median(bareShown)));
        std::printf("%s form, start to first drawn frame: %s\n", qPrintable(otherForms.at(f)),
                    figure(formFrame[f]).constData());
    }

    // 2. Resident memory after idling with the 1,000-node profile applied.
    SubscriptionServer subscription;
    subscription.start();
    while (!subscription.ready())
        QThread::msleep(1);
    const QString url = QStringLiteral("http://127.0.0.1:%1/sub/bench").arg(subscription.port);
    std::vector<double> resident;
    const int memoryRuns = std::max(1, std::min(runs, 3));
    for (int i = 0; i < memoryRuns; ++i) {
        Run run;
        const QJsonArray script{QJsonObject{{"wait", "firstFrame"}},
                                QJsonObject{{"do", "importProfile"}, {"url", url}},
                                QJsonObject{{"wait", "initialised"}, {"timeout_ms", 60000}}};
        run.start(script, dead);
        const Events events =
            run.waitFor([](const Events &e) { return e.initialised.has_value(); }, 70000);
        if (!events.initialised) {
            std::fprintf(stderr, "run %d: the profile was not applied\n", i + 1);
            run.stop();
            continue;
        }
        QThread::sleep(idleSeconds);
        resident.push_back(double(residentKiB(run.process.processId())) / 1024.0);
        run.stop();
    }
    subscription.requestInterruption();
    subscription.wait();
    std::vector<double> bareResident;
    for (int i = 0; i < memoryRuns; ++i) {
        BareRun bare;
        bare.start();
        if (bare.waitShown(20000)) {
            QThread::sleep(idleSeconds);
            bareResident.push_back(double(residentKiB(bare.process.processId())) / 1024.0);
        }
        bare.stop();
    }
    std::printf("resident memory after %d s idle with %d nodes: median %.1f MB (%zu runs); bare "
                "window %.1f MB (%zu runs); %.2fx (target: under 60 MB)\n",
                idleSeconds, nodeCount, median(resident), resident.size(), median(bareResident),
                bareResident.size(), ratio(median(resident), median(bareResident)));
    return 0;
}
