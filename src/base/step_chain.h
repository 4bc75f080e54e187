#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talv {

// A failed step: its name and the error text.
struct StepFailure
{
    QString step;
    QString error;
};

// Asynchronous steps run one after another: a step gets a `next` callback and calls it once,
// with nothing when it succeeded or with an error text when it failed; the next step starts only
// then. A failure (or an exception thrown by a step) ends the chain: the later steps do not run
// and `done` gets the failure. Everything runs on the context's thread; when the context is
// destroyed the chain stops where it is.
class StepChain final
{
public:
    using Next = std::function<void(std::optional<QString> error)>;
    using Step = std::function<void(Next next)>;
    using Done = std::function<void(std::optional<StepFailure> failure)>;

    // A step that completes as soon as its action returns (an exception fails it).
    static Step sync(std::function<void()> action);

    StepChain &then(QString name, Step step);
    StepChain &thenSync(QString name, std::function<void()> action)
    {
        return then(std::move(name), sync(std::move(action)));
    }

    // Starts the chain; the steps are moved out, so a chain runs once.
    void run(QObject *context, Done done);

private:
    struct Entry
    {
        QString name;
        Step step;
    };
    std::vector<Entry> m_entries;
};

} // namespace talv
