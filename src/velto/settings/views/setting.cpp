/*
 * Reads the configuration and edits it through the model, so the header's templates need only a
 * forward declaration of SettingsModel.
 */
#include "velto/settings/views/setting.h"

#include "velto/settings/model/settings_model.h"

namespace velto::detail {

const Config& configOf(const SettingsModel& model) {
    return model.config();
}

void store(SettingsModel& model, const std::function<void(Config& config)>& change,
           const AfterEdit& afterwards) {
    model.edit(change);
    if (afterwards)
        afterwards(model);
}

} // namespace velto::detail
