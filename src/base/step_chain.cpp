#include "base/step_chain.h"

#include <QDebug>

#include <exception>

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

    void finish(std::optional<StepFailure> failure)
    {
        if (auto callback = std::exchange(done, nullptr))
            callback(std::move(failure));
    }

    void runNext()
    {
        if (!context)
            return;
        if (index >= entries.size()) {
            finish(std::nullopt);
            return;
        }
        const std::size_t current = index++;
        auto self = shared_from_this();
        auto called = std::make_shared<bool>(false);
        StepChain::Next next = [self, current, called](std::optional<QString> error) {
            if (*called)
                return; // a step that reports twice is taken at its first word
            *called = true;
            if (error)
                self->finish(StepFailure{self->entries[current].name, *error});
            else
                self->runNext();
        };
        try {
            entries[current].step(next);
        } catch (const std::exception &error) {
            next(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            next(QStringLiteral("unknown error"));
        }
    }
};

} // namespace

StepChain::Step StepChain::sync(std::function<void()> action)
{
    return [action = std::move(action)](const Next &next) {
        action();
        next(std::nullopt);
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
