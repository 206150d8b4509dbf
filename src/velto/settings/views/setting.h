#pragma once

#include "velto/config/config.h"
#include "velto/settings/model/settings_property.h"

#include <functional>
#include <utility>

namespace velto {

class SettingsModel;

// Where one field lives in a configuration: `{&Config::tmuxPiP, &TmuxPiPConfig::session}`, or a pair of
// functions for a field shown otherwise than stored or kept in a table.
template <typename T> class ConfigField {
public:
    template <typename Section>
    ConfigField(Section Config::*section, T Section::*member)
        : read_([section, member](const Config& config) { return config.*section.*member; })
        , write_([section, member](Config& config, const T& value) { config.*section.*member = value; }) {}
    ConfigField(T Config::*member)
        : read_([member](const Config& config) { return config.*member; })
        , write_([member](Config& config, const T& value) { config.*member = value; }) {}
    ConfigField(std::function<T(const Config& config)> read,
                std::function<void(Config& config, const T& value)> write)
        : read_(std::move(read))
        , write_(std::move(write)) {}

    T read(const Config& config) const { return read_(config); }
    void write(Config& config, const T& value) const { write_(config, value); }

    // The same field, each write of which makes `change` too, in the same edit: a preset that moves other
    // fields with it.
    ConfigField also(std::function<void(Config& config)> change) const {
        return ConfigField(read_,
                           [write = write_, change = std::move(change)](Config& config, const T& value) {
                               write(config, value);
                               change(config);
                           });
    }

private:
    std::function<T(const Config& config)> read_;
    std::function<void(Config& config, const T& value)> write_;
};

// What a bound control runs after each value the user gives it, also when that value was already stored
// (a service that reads the file is asked to look again).
using AfterEdit = std::function<void(SettingsModel& model)>;

namespace detail {

const Config& configOf(const SettingsModel& model);
// The model's edit path, then `afterwards`.
void store(SettingsModel& model, const std::function<void(Config& config)>& change,
           const AfterEdit& afterwards);

} // namespace detail

// What a bound control shows and sets. A field of the working configuration is set through the model's edit
// path (an equal value saves nothing) and followed through the `config` notice; a value the model keeps
// beside the configuration (a draft, the interface language) comes with the property that announces it and
// the model's setter.
template <typename T> class Setting {
public:
    Setting(ConfigField<T> field, AfterEdit afterwards = {})
        : property_(SettingsProperty::config)
        , read_([field](const SettingsModel& model) { return field.read(detail::configOf(model)); })
        , set_([field, afterwards = std::move(afterwards)](SettingsModel& model, const T& value) {
            detail::store(
                model, [&](Config& config) { field.write(config, value); }, afterwards);
        }) {}
    template <typename Section>
    Setting(Section Config::*section, T Section::*member, AfterEdit afterwards = {})
        : Setting(ConfigField<T>(section, member), std::move(afterwards)) {}
    Setting(T Config::*member, AfterEdit afterwards = {})
        : Setting(ConfigField<T>(member), std::move(afterwards)) {}
    Setting(SettingsProperty property, std::function<T(const SettingsModel& model)> read,
            std::function<void(SettingsModel& model, const T& value)> set)
        : property_(property)
        , read_(std::move(read))
        , set_(std::move(set)) {}

    // The property whose notice may bring a new value.
    SettingsProperty property() const { return property_; }
    T read(const SettingsModel& model) const { return read_(model); }
    void set(SettingsModel& model, const T& value) const { set_(model, value); }

private:
    SettingsProperty property_;
    std::function<T(const SettingsModel& model)> read_;
    std::function<void(SettingsModel& model, const T& value)> set_;
};

} // namespace velto
