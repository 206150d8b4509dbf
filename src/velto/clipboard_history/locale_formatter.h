#pragma once

#include <QLocale>
#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// An ICU formatter for the user's locale, built on first use and again only when the locale changes:
// building one is costly and the history formats many dates at once. Main thread only.
template <typename Formatter> class LocaleFormatter final {
public:
    // Builds a formatter for the locale; null when ICU cannot.
    using Build = std::function<std::unique_ptr<Formatter>(const icu::Locale& locale)>;

    explicit LocaleFormatter(Build build)
        : build_(std::move(build)) {}

    // Null when no formatter can be built for the user's locale.
    Formatter* get() {
        const QString name = QLocale().bcp47Name();
        if (built_ && name == localeName_)
            return formatter_.get();
        localeName_ = name;
        built_ = true;
        formatter_.reset();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(name.toStdString(), status);
        if (U_SUCCESS(status))
            formatter_ = build_(locale);
        return formatter_.get();
    }

private:
    Build build_;
    bool built_ = false;
    QString localeName_;
    std::unique_ptr<Formatter> formatter_;
};

inline QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace velto
