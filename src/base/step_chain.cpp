#include "base/step_chain.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

namespace talv {

namespace {

struct Run : std::enable_shared_from_this<Run>
{
    struct Entry
    {
        QString name;
        StepChain::Step step;
    };
    std::vector<Entry> entries;
    std::size_t index = 0;
    QPointer<QObject> context;
    StepChain::Done done;

    void finish(Result<void, StepFailure> outcome)
    {
        if (auto callback = std::exchange(done, nullptr))
            callback(std::move(outcome));
    }

    void runNext()
    {
        if (!context)
            return;
        if (index >= entries.size()) {
            finish({});
            return;
        }
        const std::size_t current = index++;
        auto self = shared_from_this();
        auto called = std::make_shared<bool>(false);
        StepChain::Next next = [self, current, called](const Result<> &result) {
            if (*called)
                return; // a step that reports twice is taken at its first word
            *called = true;
            if (result.ok())
                self->runNext();
            else
                self->finish(StepFailure{self->entries[current].name, result.error()});
        };
        try {
            entries[current].step(next);
        } catch (const std::exception &error) {
            next(failed(QString::fromLocal8Bit(error.what())));
        } catch (...) {
            next(failed(QStringLiteral("unknown error")));
        }
    }
};

} // namespace

StepChain::Step StepChain::sync(std::function<void()> action)
{
    return [action = std::move(action)](const Next &next) {
        action();
        next(succeeded());
    };
}

StepChain &StepChain::then(QString name, Step step)
{
    m_entries.push_back(Entry{std::move(name), std::move(step)});
    return *this;
}

void StepChain::run(QObject *context, Done done)
{
    auto run = std::make_shared<Run>();
    for (Entry &entry : m_entries)
        run->entries.push_back(Run::Entry{std::move(entry.name), std::move(entry.step)});
    m_entries.clear();
    run->context = context;
    run->done = std::move(done);
    run->runNext();
}

} // namespace talv
