#include "records/update_config_params.h"

#include "records/config.h"

namespace talv {

UpdateConfigParams UpdateConfigParams::fromConfig(const Config &config,
                                                  const ClashConfig &clashConfig, bool isPatch)
{
    UpdateConfigParams update;
    update.profileId = config.currentProfileId().value_or(QString());
    update.config = &clashConfig;
    update.params.isPatch = isPatch;
    update.params.isCompatible = true;
    update.params.selectedMap = config.currentSelectedMap();
    update.params.overrideDns = config.overrideDns();
    update.params.testUrl = config.appSetting().testUrl;
    update.params.onlyStatisticsProxy = config.appSetting().onlyStatisticsProxy;
    return update;
}

} // namespace talv
