/*
 * Hands a text to the core once it is ready and passes the core's objection on to `done`. A
 * missing core, one that is not ready and a request without an answer each produce a non-empty
 * objection here instead.
 */
#include "control/core_profile_validator.h"

#include "core_bridge/core_request.h"
#include "core_bridge/core_service.h"

#include <QTimer>

namespace talv {

CoreProfileValidator::CoreProfileValidator(CoreService *core) : m_core(core) {}

void CoreProfileValidator::validate(const QString &text, const QObject *context, Done done)
{
    if (!m_core) {
        // Without the core nothing can judge the text; it is not taken.
        QTimer::singleShot(0, context, [done = std::move(done)] {
            // Deferred to the event loop, so `done` does not run before validate() has returned.
            done(QStringLiteral("the core is not available"));
        });
        return;
    }
    const QPointer<CoreService> core = m_core;
    const QPointer<const QObject> guard(context);
    // A null guard alone is ambiguous: either no context was given, and `done` must still run, or
    // the context has died, and it must not.
    const bool hasContext = context != nullptr;
    m_core->whenReady(context, [core, guard, hasContext, text,
                                done = std::move(done)](const Result<bool> &ready) {
        if (hasContext && !guard)
            return;
        if (!*ready || !core) {
            done(QStringLiteral("the core is not running or not initialised; nothing judged the "
                                "subscription"));
            return;
        }
        const CoreCall<QString> call = core->validateConfig(text);
        // Held weakly, so the callback does not itself keep the request alive.
        std::weak_ptr<CoreRequest> request = call.request();
        call.then(guard.data(), [request, done](const QString &objection) {
            const std::shared_ptr<CoreRequest> finished = request.lock();
            if (!finished || !finished->answered()) {
                done(QStringLiteral("the core gave no verdict on the subscription in time"));
                return;
            }
            done(objection);
        });
    });
}

} // namespace talv
