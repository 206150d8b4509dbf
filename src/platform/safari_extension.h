#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace velto {

// The browser extension's native host as the browsers know it: registered with them or not. Whether the
// extension itself is on is kept in each browser's profile, out of reach.
class SafariExtension {
public:
    enum class State { on, off, notInstalled };

    // The host's name, as the extension asks for it.
    static constexpr char id[] = "com.korvane.velto.safari";

    virtual ~SafariExtension() = default;

    virtual State state() const = 0;
    // Registers the host when no browser knows it; whether one knows it afterwards.
    virtual bool ensureRegistered() = 0;
    // Registers the host when needed, then opens the browser's settings of the extension; `completion`, when
    // given, receives the error of the last step, or nothing.
    virtual void openPreferences(const std::function<void(const std::optional<QString>& error)>& completion) = 0;
};

} // namespace velto
