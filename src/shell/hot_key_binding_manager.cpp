#include "shell/hot_key_binding_manager.h"
#include "shell/log_category.h"

#include "control/app_controller.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "platform/hot_keys.h"
#include "records/config.h"
#include "records/enum_traits.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace talv {

HotKeyBindingManager::HotKeyBindingManager(Config &config, std::unique_ptr<HotKeys> hotKeys,
                                           QObject *parent)
    : QObject(parent), m_config(config), m_hotKeys(std::move(hotKeys))
{
    const std::string reason = m_hotKeys->unavailableReason();
    if (!reason.empty())
        qCWarning(shellLog).noquote()
            << "[HotKey] system-wide hot keys are off:" << QString::fromStdString(reason);
    m_bindings = m_config.hotKeyActions();
    registerAll(m_bindings);
    connect(&m_config, &Config::changed, this, &HotKeyBindingManager::onConfigChanged);
}

HotKeyBindingManager::~HotKeyBindingManager()
{
    m_hotKeys->removeAll();
}

void HotKeyBindingManager::onConfigChanged()
{
    const QList<HotKeyAction> &now = m_config.hotKeyActions();
    if (now == m_bindings)
        return;
    m_bindings = now;
    registerAll(m_bindings);
}

unsigned HotKeyBindingManager::modifierFlags(const OrderedSet<KeyboardModifier> &modifiers)
{
    unsigned flags = 0;
    for (const KeyboardModifier modifier : modifiers) {
        switch (modifier) {
        case KeyboardModifier::alt:
            flags |= HotKeys::alt;
            break;
        case KeyboardModifier::capsLock:
            flags |= HotKeys::capsLock;
            break;
        case KeyboardModifier::control:
            flags |= HotKeys::control;
            break;
        case KeyboardModifier::fn:
            flags |= HotKeys::fn;
            break;
        case KeyboardModifier::meta:
            flags |= HotKeys::meta;
            break;
        case KeyboardModifier::shift:
            flags |= HotKeys::shift;
            break;
        }
    }
    return flags;
}

void HotKeyBindingManager::registerAll(const QList<HotKeyAction> &bindings)
{
    // Each run is done before the next begins: the calls below return when the system answered.
    m_hotKeys->removeAll();
    m_registered.clear();
    for (const HotKeyAction &binding : bindings) {
        if (!binding.key || binding.modifiers.isEmpty() || *binding.key < 0 ||
            *binding.key > 0xffff)
            continue;
        const HotAction action = binding.action;
        QPointer<HotKeyBindingManager> self(this);
        // The system may report from a thread of its own: the press is queued to this thread.
        const FacilityStatus status = m_hotKeys->add(
            unsigned(*binding.key), modifierFlags(binding.modifiers), [self, action] {
                QMetaObject::invokeMethod(
                    self,
                    [self, action] {
                        if (!self)
                            return;
                        emit self->pressed(action);
                        dispatch(action);
                    },
                    Qt::QueuedConnection);
            });
        if (!status.ok) {
            qCWarning(shellLog).noquote()
                << "[HotKey]" << enumText(action)
                << "not registered:" << QString::fromStdString(status.error);
            continue;
        }
        m_registered << binding;
    }
}

void HotKeyBindingManager::dispatch(HotAction action)
{
    if (action == HotAction::view) {
        if (DesktopShell *shell = DesktopShell::current())
            shell->toggleVisibility();
        return;
    }
    AppController *controller = GlobalState::instance().appController();
    if (!controller)
        return;
    switch (action) {
    case HotAction::start:
        controller->toggleStart();
        break;
    case HotAction::mode:
        controller->cycleMode();
        break;
    case HotAction::proxy:
        controller->toggleSystemProxy();
        break;
    case HotAction::tun:
        controller->toggleTun();
        break;
    case HotAction::view:
        break;
    }
}

} // namespace talv
