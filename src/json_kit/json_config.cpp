/*
 * Compares, decodes, encodes and loads the settings of the JSON preview. The generic record
 * helpers do the work from the type's field list, and loading looks in the user database's home
 * unless it is given another.
 */
#include "json_kit/json_config.h"

#include "base/config_section.h"
#include "base/json_record.h"
#include "base/user_home.h"

namespace velto {

bool operator==(const JSONConfig& a, const JSONConfig& b) {
    return sameFields(a, b);
}

JsonError decodeJson(const Json& value, JSONConfig& out, const QString& path) {
    return decodeFields(value, out, path);
}

Json encodeJson(const JSONConfig& config) {
    return encodeFields(config);
}

JSONConfig JSONConfig::load() {
    return load(VeltoJSONPaths::home());
}

JSONConfig JSONConfig::load(const QString& home) {
    return loadConfigSection<JSONConfig>(configFileUnder(home), "json");
}

namespace VeltoJSONPaths {

QString home() {
    return userDatabaseHome();
}

QString configFile() {
    return configFileUnder(home());
}

} // namespace VeltoJSONPaths

} // namespace velto
