#pragma once

#include "core_bridge/native_message_api.h"

#include <QString>
#include <QtGlobal>

#include <array>

class QLibrary;

namespace talv {

// The core library's native functions. Each is looked up by its name in the library at its first
// call and kept. Text arguments go out as fresh NUL-terminated UTF-8 copies that live until the
// call returns; every text the library returns is read as strict UTF-8 and handed back to the
// library's freeCString exactly once, whether or not it could be read.
//
// Failures throw CoreLibraryError: a function the library lacks (the message names it), a null
// text, or a text that is not UTF-8. Not thread-safe: one worker makes the calls.
class CoreLibraryBindings final
{
public:
    // The functions in the order the lookup table keeps them.
    enum class Function {
        initNativeApiBridge,
        attachInvokePort,
        attachMessagePort,
        quickStart,
        invokeAction,
        setProcessMap,
        setFdMap,
        updateDns,
        startTUN,
        getCurrentProfileName,
        getTraffic,
        startListener,
        getAndroidVpnOptions,
        freeCString,
    };
    static constexpr size_t functionCount = 14;
    [[nodiscard]] static const char *nameOf(Function function);

    // Uses `library` (loaded, not owned; it must outlive this object).
    explicit CoreLibraryBindings(QLibrary &library);

    void initNativeApiBridge(const TalvNativeMessageApi *api);
    void attachInvokePort(qint64 port);
    void attachMessagePort(qint64 port);
    void quickStart(const QString &homeDir, const QString &paramsJson, const QString &stateJson,
                    qint64 port);
    void invokeAction(const QString &actionJson, qint64 port);
    void setProcessMap(const QString &itemJson);
    void setFdMap(const QString &fdId);
    void updateDns(const QString &dns);
    [[nodiscard]] QString startTUN(int fd);
    [[nodiscard]] QString getCurrentProfileName();
    [[nodiscard]] QString getTraffic();
    void startListener();
    [[nodiscard]] QString getAndroidVpnOptions();
    void freeCString(char *text);

private:
    template <class Fn> Fn lookup(Function function);
    // Reads a returned text and releases it.
    QString take(Function function, char *text);

    QLibrary &m_library;
    std::array<QFunctionPointer, functionCount> m_functions{};
};

} // namespace talv
