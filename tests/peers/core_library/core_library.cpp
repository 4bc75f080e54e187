// The stand-in core library of the mobile form: the fourteen native functions of the core
// library with a journal of every call, answering on a thread of its own as a native library
// does. Tests load it under its own path and drive it through the standIn* functions:
//
//   standInScript(function, text)  the text the function returns from now on (null: it returns a
//                                  null text); for quickStart the error it posts (empty: success);
//                                  for invokeAction the "data" of its replies
//   standInPost(kind, text)        posts `text` from the library's thread to the attached port
//                                  of that kind ("invoke" or "message")
//   standInJournal()               the journal, one call a line, fields separated by tabs
//                                  (release with standInFree)
//   standInOutstanding()           texts returned by the library and not yet released
//   standInReset()                 forgets the journal, the scripts and the ports
//
// Built a second time without startTUN, as a library that lacks a function.
#include "core_bridge/native_message_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own thread: posts run there, one after the other.
class PostThread
{
public:
    ~PostThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_tasks.clear();
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void run(std::function<void()> task)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_stopping)
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

struct State
{
    std::mutex mutex;
    const TalvNativeMessageApi *api = nullptr;
    int64_t invokePort = 0;
    int64_t messagePort = 0;
    std::string coreState; // the CoreState JSON of the last quick start
    std::vector<std::string> journal;
    std::map<std::string, std::optional<std::string>> scripts;
    std::set<char *> outstanding;
};

State &state()
{
    static State instance;
    return instance;
}

PostThread &postThread()
{
    static PostThread instance;
    return instance;
}

std::string text(const char *value)
{
    return value ? std::string(value) : std::string("(null)");
}

void journal(std::initializer_list<std::string> fields)
{
    std::string line;
    for (const std::string &field : fields) {
        if (!line.empty())
            line += '\t';
        line += field;
    }
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.journal.push_back(std::move(line));
}

// The scripted result of `function`; none when it has no script.
std::optional<std::optional<std::string>> script(const std::string &function)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const auto found = s.scripts.find(function);
    if (found == s.scripts.end())
        return std::nullopt;
    return found->second;
}

// A text the caller must release with freeCString; null stays null.
char *returned(const std::optional<std::string> &value)
{
    if (!value)
        return nullptr;
    char *copy = static_cast<char *>(std::malloc(value->size() + 1));
    std::memcpy(copy, value->c_str(), value->size() + 1);
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.outstanding.insert(copy);
    return copy;
}

char *result(const char *function, const std::string &fallback)
{
    const auto scripted = script(function);
    return returned(scripted ? *scripted : std::optional<std::string>(fallback));
}

// Posts from the library's thread and journals whether the port took the text.
void postLater(const std::string &kind, int64_t port, std::string message)
{
    postThread().run([kind, port, message = std::move(message)] {
        const TalvNativeMessageApi *api = nullptr;
        {
            State &s = state();
            std::lock_guard lock(s.mutex);
            api = s.api;
        }
        const bool delivered = api && api->postText(port, message.c_str());
        journal({"post", kind, std::to_string(port), delivered ? "delivered" : "refused"});
    });
}

QJsonObject parseObject(const std::string &json)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

std::string defaultVpnOptions()
{
    std::string coreState;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        coreState = s.coreState;
    }
    const QJsonObject from = parseObject(coreState);
    QJsonObject options;
    options.insert(QStringLiteral("enable"), from.value(QStringLiteral("enable")).toBool());
    options.insert(QStringLiteral("port"), 7890);
    options.insert(QStringLiteral("accessControl"), from.value(QStringLiteral("accessControl")));
    for (const char *key : {"allowBypass", "systemProxy"})
        options.insert(QLatin1String(key), from.value(QLatin1String(key)).toBool());
    options.insert(QStringLiteral("bypassDomain"),
                   from.value(QStringLiteral("bypassDomain")).toArray());
    options.insert(QStringLiteral("ipv4Address"), QStringLiteral("172.19.0.1/30"));
    options.insert(QStringLiteral("ipv6Address"), from.value(QStringLiteral("ipv6")).toBool()
                                                      ? QStringLiteral("fdfe:dcba:9876::1/126")
                                                      : QString());
    options.insert(QStringLiteral("routeAddress"),
                   from.value(QStringLiteral("routeAddress")).toArray());
    options.insert(QStringLiteral("dnsServerAddress"), QStringLiteral("172.19.0.2"));
    return QJsonDocument(options).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

STAND_IN_EXPORT void initNativeApiBridge(const TalvNativeMessageApi *api)
{
    journal({"initNativeApiBridge", api ? std::to_string(api->version) : "(null)"});
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.api = api;
}

STAND_IN_EXPORT void attachInvokePort(int64_t port)
{
    journal({"attachInvokePort", std::to_string(port)});
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.invokePort = port;
}

STAND_IN_EXPORT void attachMessagePort(int64_t port)
{
    journal({"attachMessagePort", std::to_string(port)});
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.messagePort = port;
}

STAND_IN_EXPORT void quickStart(const char *homeDir, const char *params, const char *coreState,
                                int64_t port)
{
    journal({"quickStart", text(homeDir), text(params), text(coreState), std::to_string(port)});
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.coreState = text(coreState);
    }
    const auto scripted = script("quickStart");
    postLater("quickStart", port, scripted && *scripted ? **scripted : std::string());
}

STAND_IN_EXPORT void invokeAction(const char *action, int64_t port)
{
    journal({"invokeAction", text(action), std::to_string(port)});
    const QJsonObject request = parseObject(text(action));
    const auto scripted = script("invokeAction");
    QJsonObject reply{
        {QStringLiteral("id"), request.value(QStringLiteral("id"))},
        {QStringLiteral("method"), request.value(QStringLiteral("method"))},
        {QStringLiteral("data"), QString::fromStdString(scripted && *scripted ? **scripted : "")}};
    postLater("invokeAction", port,
              QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
}

STAND_IN_EXPORT void setProcessMap(const char *item)
{
    journal({"setProcessMap", text(item)});
}

STAND_IN_EXPORT void setFdMap(const char *id)
{
    journal({"setFdMap", text(id)});
}

STAND_IN_EXPORT void updateDns(const char *dns)
{
    journal({"updateDns", text(dns)});
}

#ifndef STAND_IN_LACKS_START_TUN
STAND_IN_EXPORT char *startTUN(int fd)
{
    journal({"startTUN", std::to_string(fd)});
    return result("startTUN", "1766000000000");
}
#endif

STAND_IN_EXPORT char *getCurrentProfileName()
{
    journal({"getCurrentProfileName"});
    std::string coreState;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        coreState = s.coreState;
    }
    return result("getCurrentProfileName", parseObject(coreState)
                                               .value(QStringLiteral("currentProfileName"))
                                               .toString()
                                               .toStdString());
}

STAND_IN_EXPORT char *getTraffic()
{
    journal({"getTraffic"});
    return result("getTraffic", "");
}

STAND_IN_EXPORT void startListener()
{
    journal({"startListener"});
}

STAND_IN_EXPORT char *getAndroidVpnOptions()
{
    journal({"getAndroidVpnOptions"});
    return result("getAndroidVpnOptions", defaultVpnOptions());
}

STAND_IN_EXPORT void freeCString(char *value)
{
    State &s = state();
    std::unique_lock lock(s.mutex);
    if (s.outstanding.erase(value) == 0) {
        lock.unlock();
        journal({"freeCString", "unknown"}); // a double release or a text we never returned
        return;
    }
    lock.unlock();
    std::free(value);
}

// --- test controls ---

STAND_IN_EXPORT void standInScript(const char *function, const char *value)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.scripts[text(function)] = value ? std::optional<std::string>(value) : std::nullopt;
}

STAND_IN_EXPORT void standInPost(const char *kind, const char *message)
{
    int64_t port = 0;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        port = std::strcmp(kind, "invoke") == 0 ? s.invokePort : s.messagePort;
    }
    postLater(kind, port, text(message));
}

STAND_IN_EXPORT char *standInJournal()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    std::string all;
    for (const std::string &line : s.journal)
        all += line + '\n';
    return strdup(all.c_str());
}

STAND_IN_EXPORT void standInFree(char *value)
{
    std::free(value);
}

STAND_IN_EXPORT int standInOutstanding()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return int(s.outstanding.size());
}

STAND_IN_EXPORT void standInReset()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.invokePort = 0;
    s.messagePort = 0;
    s.coreState.clear();
    s.journal.clear();
    s.scripts.clear();
}
