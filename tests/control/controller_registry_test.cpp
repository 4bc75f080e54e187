// The controllers by type: a second registration keeps the present instance, the init hook runs
// once per instance, removal closes it.

#include "control/controller_registry.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

struct Counters
{
    int made = 0;
    int inits = 0;
    int closes = 0;
};

struct Hooked
{
    explicit Hooked(Counters &c) : counters(c) { ++counters.made; }
    void onInit() { ++counters.inits; }
    void onClose() { ++counters.closes; }
    Counters &counters;
    int value = 0;
};

struct Plain
{
    int value = 5;
};

TEST(ControllerRegistry, ASecondRegistrationKeepsThePresentInstance)
{
    ControllerRegistry registry;
    Counters counters;
    const auto make = [&counters] { return std::make_unique<Hooked>(counters); };

    Hooked &first = registry.put<Hooked>(make);
    first.value = 42;
    Hooked &second = registry.put<Hooked>(make);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.value, 42);
    EXPECT_EQ(counters.made, 1); // the second factory is never called
    EXPECT_EQ(counters.inits, 1);

    // Types do not meet each other.
    EXPECT_EQ(registry.find<Plain>(), nullptr);
    EXPECT_EQ(registry.put<Plain>().value, 5);
    EXPECT_EQ(registry.size(), 2u);
}

TEST(ControllerRegistry, RemovalClosesTheControllerAndAllowsANewOne)
{
    ControllerRegistry registry;
    Counters counters;
    const auto make = [&counters] { return std::make_unique<Hooked>(counters); };
    registry.put<Hooked>(make).value = 1;

    EXPECT_TRUE(registry.remove<Hooked>());
    EXPECT_EQ(counters.closes, 1);
    EXPECT_FALSE(registry.contains<Hooked>());
    EXPECT_FALSE(registry.remove<Hooked>());
    EXPECT_EQ(counters.closes, 1);

    Hooked &again = registry.put<Hooked>(make);
    EXPECT_EQ(again.value, 0);
    EXPECT_EQ(counters.made, 2);
    EXPECT_EQ(counters.inits, 2);
}

} // namespace
