#pragma once

#include <QLocale>

namespace velto::test {

// Numbers, dates and relative times in American English while alive.
class EnglishLocale final {
public:
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(previous_); }
    EnglishLocale(const EnglishLocale&) = delete;
    EnglishLocale& operator=(const EnglishLocale&) = delete;

private:
    QLocale previous_;
};

} // namespace velto::test
