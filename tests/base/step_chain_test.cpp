#include "base/step_chain.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace talv;

namespace {

// What a chain's `done` received.
struct Outcome
{
    bool called = false;
    std::optional<StepFailure> failure;
};

StepChain::Done recordInto(Outcome &outcome)
{
    return [&outcome](const Result<void, StepFailure> &result) {
        EXPECT_FALSE(outcome.called) << "done called twice";
        outcome.called = true;
        if (!result.ok())
            outcome.failure = result.error();
    };
}

} // namespace

TEST(StepChain, RunsStepsInOrderEachAfterTheLastOneReported)
{
    QObject context;
    QStringList ran;
    Outcome outcome;
    StepChain chain;
    chain.thenSync(QStringLiteral("one"), [&] { ran << QStringLiteral("one"); })
        .then(QStringLiteral("two"),
              [&](const StepChain::Next &next) {
                  ran << QStringLiteral("two begins");
                  QTimer::singleShot(0, &context, [&ran, next] {
                      ran << QStringLiteral("two ends");
                      next(succeeded());
                  });
              })
        .thenSync(QStringLiteral("three"), [&] { ran << QStringLiteral("three"); });
    chain.run(&context, recordInto(outcome));
    EXPECT_FALSE(outcome.called);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.called; }, 5000));
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(ran, QStringList({"one", "two begins", "two ends", "three"}));
}

TEST(StepChain, AFailureEndsTheChainWithTheStepAndItsError)
{
    struct Case
    {
        const char *what;
        StepChain::Step failing;
        Error expected;
    } cases[] = {
        {"reported",
         [](const StepChain::Next &next) {
             next(Error{QStringLiteral("E7"), QStringLiteral("no disk")});
         },
         Error{QStringLiteral("E7"), QStringLiteral("no disk")}},
        {"thrown", StepChain::sync([] { throw std::runtime_error("broken"); }),
         Error::withMessage(QStringLiteral("broken"))},
        {"thrown other", StepChain::sync([] { throw 42; }),
         Error::withMessage(QStringLiteral("unknown error"))},
    };
    for (Case &c : cases) {
        QObject context;
        bool laterRan = false;
        Outcome outcome;
        StepChain chain;
        chain.thenSync(QStringLiteral("first"), [] {})
            .then(QStringLiteral("failing"), std::move(c.failing))
            .thenSync(QStringLiteral("later"), [&] { laterRan = true; });
        chain.run(&context, recordInto(outcome));
        ASSERT_TRUE(outcome.called) << c.what;
        ASSERT_TRUE(outcome.failure.has_value()) << c.what;
        EXPECT_EQ(outcome.failure->step, QStringLiteral("failing")) << c.what;
        EXPECT_EQ(outcome.failure->error, c.expected) << c.what;
        EXPECT_FALSE(laterRan) << c.what;
    }
}

TEST(StepChain, AStepThatReportsTwiceIsTakenAtItsFirstWord)
{
    QObject context;
    int laterRuns = 0;
    Outcome outcome;
    StepChain chain;
    chain
        .then(QStringLiteral("twice"),
              [](const StepChain::Next &next) {
                  next(succeeded());
                  next(failed(QStringLiteral("too late")));
              })
        .thenSync(QStringLiteral("later"), [&] { ++laterRuns; });
    chain.run(&context, recordInto(outcome));
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(laterRuns, 1);
}

TEST(StepChain, StopsWhereItIsWhenTheContextGoes)
{
    auto context = std::make_unique<QObject>();
    StepChain::Next pending;
    bool laterRan = false;
    Outcome outcome;
    StepChain chain;
    chain.then(QStringLiteral("waiting"), [&](const StepChain::Next &next) { pending = next; })
        .thenSync(QStringLiteral("later"), [&] { laterRan = true; });
    chain.run(context.get(), recordInto(outcome));
    ASSERT_TRUE(pending);
    context.reset();
    pending(succeeded());
    EXPECT_FALSE(laterRan);
    EXPECT_FALSE(outcome.called);
}
