#pragma once

#include "base/done.h"
#include "records/error.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace talv {

// A failed step: its name and the error that ended it.
struct StepFailure
{
    QString step;
    Error error;
};

// Asynchronous steps run one after another: a step gets a `next` completion and calls it once,
// with the step's result; the next step starts only then. A failure (or an exception thrown by a
// step) ends the chain: the later steps do not run and `done` gets the failure. Everything runs
// on the context's thread; when the context is destroyed the chain stops where it is.
class StepChain final
{
public:
    using Next = talv::Done<>;
    using Step = std::function<void(Next next)>;
    using Done = talv::Done<void, StepFailure>;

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
