#pragma once

#include <QString>

#include <functional>

class QObject;

namespace talv {

// Who judges the content of a profile before it is stored: the proxy core. `done` gets the
// objection, empty when the text is accepted; it is dropped when `context` goes first.
class ProfileValidator
{
public:
    using Done = std::function<void(const QString &objection)>;

    virtual ~ProfileValidator() = default;
    virtual void validate(const QString &text, const QObject *context, Done done) = 0;
};

} // namespace talv
