#pragma once

#include "service_api/api_interceptor.h"
#include "service_api/api_request.h"
#include "service_api/api_result.h"
#include "service_api/http_headers.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace talv {

// Options every request of an HttpClient starts from.
struct HttpBaseOptions
{
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{0}; // 0: none
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    HttpHeaders headers;
    std::function<bool(int status)> validateStatus; // none: 2xx only
    bool followRedirects = true;
};

// An HTTP client with base options, an interceptor pipeline and a connection pool (a network
// access manager) made by its owner's transport factory.
//
// Time-outs: the connect time-out runs from the start until the request has been written to the
// server (TCP connect and TLS handshake included), the receive time-out from then on between two
// arrivals of answer bytes, the send time-out while a request body is being written. Addresses
// must be https, or http on a loopback host; redirects obey the same rule. Every completion
// arrives from the event loop, never from inside the call that started the request.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // Makes a connection pool: once when the client is built and again at each resetTransport().
    // The client owns what it gets. A pool is deleted, from the event loop, once the client has
    // moved on from it and the last request sent through it has finished, so a request never
    // outlives its pool.
    using TransportFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    explicit HttpClient(TransportFactory transports, QObject *parent = nullptr);
    ~HttpClient() override;

    // The factory that makes a plain network access manager each time.
    [[nodiscard]] static TransportFactory plainTransports();
    [[nodiscard]] const TransportFactory &transports() const { return m_transports; }

    [[nodiscard]] const HttpBaseOptions &options() const { return m_options; }
    void setOptions(HttpBaseOptions options) { m_options = std::move(options); }
    void setBaseUrl(const QString &baseUrl) { m_options.baseUrl = baseUrl; }
    void setHeader(const QByteArray &name, const QByteArray &value)
    {
        m_options.headers.set(name, value);
    }
    void removeHeader(const QByteArray &name) { m_options.headers.remove(name); }

    // A fresh connection pool from the factory for the requests sent from now on; requests in
    // flight finish on the old one.
    void resetTransport();

    [[nodiscard]] const QList<std::shared_ptr<ApiInterceptor>> &interceptors() const
    {
        return m_interceptors;
    }
    void setInterceptors(QList<std::shared_ptr<ApiInterceptor>> interceptors)
    {
        m_interceptors = std::move(interceptors);
    }
    void addInterceptor(std::shared_ptr<ApiInterceptor> interceptor)
    {
        m_interceptors.append(std::move(interceptor));
    }

    // A request built from the base options and the call's options.
    [[nodiscard]] ApiRequestPtr makeRequest(const QByteArray &method, const QString &path,
                                            std::optional<JsonValue> data = std::nullopt,
                                            const ApiCallOptions &callOptions = {}) const;

    // Runs the request through the interceptors of this moment and the transport. The callback
    // runs once, unless `context` (when given) is gone by then.
    void fetch(const ApiRequestPtr &request, QObject *context, ApiCallback callback);

    void get(const QString &path, const ApiCallOptions &callOptions, QObject *context,
             ApiCallback callback);
    void post(const QString &path, std::optional<JsonValue> data, const ApiCallOptions &callOptions,
              QObject *context, ApiCallback callback);

private:
    struct Call;
    void startTransport(const std::shared_ptr<Call> &call);
    static void runErrorHooks(const std::shared_ptr<Call> &call, qsizetype index,
                              ApiFailure failure);
    static void runResponseHooks(const std::shared_ptr<Call> &call, ApiResponse response);
    static void deliver(const std::shared_ptr<Call> &call, const ApiResult &result);

    HttpBaseOptions m_options;
    QList<std::shared_ptr<ApiInterceptor>> m_interceptors;
    TransportFactory m_transports;
    std::shared_ptr<QNetworkAccessManager> m_transport;
};

} // namespace talv
