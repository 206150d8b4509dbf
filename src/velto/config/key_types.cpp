/*
 * Reads and writes a shortcut as a JSON object.
 */
#include "velto/config/key_types.h"

namespace velto {

// Fields are read straight into `out`, so check the error before using it.
JsonError decodeJson(const Json& value, Shortcut& out, const QString& path) {
    JsonObjectReader reader(value, path);
    reader.require("keyCode", out.keyCode);
    reader.require("modifiers", out.modifiers);
    reader.require("label", out.label);
    return reader.error();
}

Json encodeJson(const Shortcut& shortcut) {
    return encodeFields(shortcut);
}

} // namespace velto
