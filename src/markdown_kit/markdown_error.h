#pragma once

#include <QString>

#include <variant>

namespace velto {

// A failure of the Markdown preview kit, with the message that users see.
struct MarkdownError final {
    enum class Kind {
        missingAsset, // payload: the asset's file name
        script,       // payload: what went wrong in the JavaScript renderer
        readFailed,   // payload: the document's path and the system's reason
        timedOut,     // payload: the time limit in seconds
    };

    Kind kind;
    QString payload;

    static MarkdownError missingAsset(const QString& name) { return {Kind::missingAsset, name}; }
    static MarkdownError script(const QString& message) { return {Kind::script, message}; }
    static MarkdownError readFailed(const QString& path, const QString& reason) {
        return {Kind::readFailed, path + QStringLiteral(": ") + reason};
    }
    static MarkdownError timedOut(double seconds) { return {Kind::timedOut, QString::number(seconds)}; }

    QString description() const;
    bool operator==(const MarkdownError&) const = default;
};

// The value of a kit operation, or why there is none.
template <typename T> using MarkdownResult = std::variant<T, MarkdownError>;

} // namespace velto
