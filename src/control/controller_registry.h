#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace talv {

// The controllers of the screens, one per type. A registration of a type that is already present
// keeps the present instance (and drops the new one unused); screens look controllers up by type.
// A controller with an `onInit()` member has it called once, right after it was registered; one
// with an `onClose()` member has it called when it is removed. Used from the UI thread only.
class ControllerRegistry final
{
public:
    // The registry of the process, built by start-up (tests build their own).
    static ControllerRegistry &instance();

    // Registers the controller that `make` builds unless one of type T is present; yields the
    // registered one. `make` is called only when none is present.
    template <class T> T &put(const std::function<std::unique_ptr<T>()> &make)
    {
        if (T *present = find<T>())
            return *present;
        std::shared_ptr<T> made(make());
        T &controller = *made;
        m_entries[std::type_index(typeid(T))] = made;
        if constexpr (requires(T & t) { t.onInit(); })
            controller.onInit();
        return controller;
    }
    // As above with a default-constructed T.
    template <class T> T &put()
    {
        return put<T>([] { return std::make_unique<T>(); });
    }

    // The registered controller of type T, or null.
    template <class T> [[nodiscard]] T *find() const
    {
        const auto it = m_entries.find(std::type_index(typeid(T)));
        return it == m_entries.end() ? nullptr : static_cast<T *>(it->second.get());
    }
    template <class T> [[nodiscard]] bool contains() const { return find<T>() != nullptr; }

    // Removes the controller of type T; false when none was registered. The controller is
    // destroyed once nobody holds it any longer (after its onClose()).
    template <class T> bool remove()
    {
        const auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            return false;
        std::shared_ptr<void> held = std::move(it->second);
        m_entries.erase(it);
        if constexpr (requires(T & t) { t.onClose(); })
            static_cast<T *>(held.get())->onClose();
        return true;
    }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    // Tests: removes every controller (without onClose()).
    void clearForTesting() { m_entries.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_entries;
};

} // namespace talv
