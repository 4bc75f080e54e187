#pragma once

#include "control/profile_validator.h"

#include <QPointer>

namespace talv {

class CoreService;

// Validation by the core over its channel (`validateConfig`). Only the core's own answer can
// accept a text: a request that gets no answer in time (its typed default is the empty text) is
// an objection, so content that nobody judged never replaces a stored profile. Only a core that is
// connected and initialised is asked; a core on its way is waited for, and the time of the
// verdict counts from the moment the request reaches the core.
class CoreProfileValidator final : public ProfileValidator
{
public:
    explicit CoreProfileValidator(CoreService *core);

    void validate(const QString &text, const QObject *context, Done done) override;

private:
    QPointer<CoreService> m_core;
};

} // namespace talv
