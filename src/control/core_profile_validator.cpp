#include "control/core_profile_validator.h"

#include "core_bridge/core_service.h"

#include <QTimer>

namespace talv {

CoreProfileValidator::CoreProfileValidator(CoreService *core) : m_core(core) {}

void CoreProfileValidator::validate(const QString &text, const QObject *context, Done done)
{
    if (!m_core) {
        // Without the core nothing can judge the text; it is not taken.
        QTimer::singleShot(0, context, [done = std::move(done)] {
            done(QStringLiteral("the core is not available"));
        });
        return;
    }
    m_core->validateConfig(text).then(context, std::move(done));
}

} // namespace talv
