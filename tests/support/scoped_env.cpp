/*
 * Guards that overlap on one variable must end in reverse order, as each restores what it found.
 */
#include "support/scoped_env.h"

#include <QtGlobal>

namespace velto::test {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name) {
    // A variable set to an empty value counts as set and comes back empty.
    if (qEnvironmentVariableIsSet(name))
        previous_ = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::ScopedEnv(const char* name)
    : name_(name) {
    if (qEnvironmentVariableIsSet(name))
        previous_ = qgetenv(name);
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        qputenv(name_.constData(), *previous_);
    else
        qunsetenv(name_.constData());
}

} // namespace velto::test
