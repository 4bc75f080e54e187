#include "control/ui_services.h"

namespace talv {

namespace {

std::shared_ptr<UiServices> &installed()
{
    static std::shared_ptr<UiServices> services;
    return services;
}

} // namespace

UiServices *UiServices::current()
{
    return installed().get();
}

void UiServices::install(std::shared_ptr<UiServices> services)
{
    installed() = std::move(services);
}

} // namespace talv
