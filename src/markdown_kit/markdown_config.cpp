/*
 * Compares, decodes and encodes the Markdown settings through generic record helpers, so no single
 * field is named here. Loading starts from a home folder and derives the configuration file's path
 * from it.
 */
#include "markdown_kit/markdown_config.h"

#include "base/config_section.h"
#include "base/json_record.h"
#include "base/user_home.h"

namespace velto {

bool operator==(const MarkdownConfig& a, const MarkdownConfig& b) {
    return sameFields(a, b);
}

JsonError decodeJson(const Json& value, MarkdownConfig& out, const QString& path) {
    return decodeFields(value, out, path);
}

Json encodeJson(const MarkdownConfig& config) {
    return encodeFields(config);
}

MarkdownConfig MarkdownConfig::load() {
    return load(VeltoPaths::home());
}

MarkdownConfig MarkdownConfig::load(const QString& home) {
    return loadConfigSection<MarkdownConfig>(configFileUnder(home), "markdown");
}

namespace VeltoPaths {

QString home() {
    return userDatabaseHome();
}

QString configFile() {
    return configFileUnder(home());
}

QString stylesheets() {
    // Only the path is built; the folder is neither created nor checked.
    return home() + QStringLiteral("/.config/velto/markdown");
}

} // namespace VeltoPaths

} // namespace velto
