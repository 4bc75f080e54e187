#pragma once

#include <QtGlobal>

#include <memory>
#include <utility>

namespace talv {

// Where code that cannot be handed a reference (a C entry point, a callback of the toolkit, a
// static helper) finds the one service of type T that its owner built: start-up in the program,
// a test's own set in the tests. The slot never makes one and never owns one: an owner points it
// at its object for as long as a ServiceSlot lives, and the slot goes back to what it held before
// when that ends, so an inner owner (a test that builds its own) hides the outer one for a while.
template <class T> class ServiceSlot
{
public:
    explicit ServiceSlot(T &object)
        : m_object(&object), m_previous(std::exchange(s_current, &object))
    {
    }
    ~ServiceSlot()
    {
        if (s_current == m_object)
            s_current = m_previous;
    }
    ServiceSlot(const ServiceSlot &) = delete;
    ServiceSlot &operator=(const ServiceSlot &) = delete;

    // The object in the slot, or null when no owner holds one.
    [[nodiscard]] static T *current() { return s_current; }
    // The object in the slot; ends the process with `name` when nobody built one, as using a
    // service before its owner made it is a fault of the program.
    [[nodiscard]] static T &get(const char *name)
    {
        if (!s_current)
            qFatal("%s is used before start-up built it (or after it was freed)", name);
        return *s_current;
    }

private:
    T *m_object;
    T *m_previous;
    static inline T *s_current = nullptr;
};

// One service owned with its slot: the object is made first and put in the slot, and taken out of
// the slot before it is freed.
template <class T> class OwnedService
{
public:
    explicit OwnedService(std::unique_ptr<T> object)
        : m_object(std::move(object)), m_slot(std::make_unique<ServiceSlot<T>>(*m_object))
    {
    }
    ~OwnedService() { m_slot.reset(); }
    OwnedService(const OwnedService &) = delete;
    OwnedService &operator=(const OwnedService &) = delete;

    [[nodiscard]] T &operator*() const { return *m_object; }
    [[nodiscard]] T *operator->() const { return m_object.get(); }
    [[nodiscard]] T *get() const { return m_object.get(); }

private:
    std::unique_ptr<T> m_object;
    std::unique_ptr<ServiceSlot<T>> m_slot;
};

} // namespace talv
