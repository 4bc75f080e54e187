#pragma once

#include "control/profile_validator.h"

#include <QPointer>

namespace talv {

class CoreService;

// Validation by the core over its channel (`validateConfig`). A request that gets no answer in
// time yields the empty text, which counts as accepted.
class CoreProfileValidator final : public ProfileValidator
{
public:
    explicit CoreProfileValidator(CoreService *core);

    void validate(const QString &text, const QObject *context, Done done) override;

private:
    QPointer<CoreService> m_core;
};

} // namespace talv
