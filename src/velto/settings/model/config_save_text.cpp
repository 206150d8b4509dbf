/*
 * Words the outcome of a save for the user. It first settles on a cause, then puts the path and
 * mostly that cause into the sentence for the failure's kind.
 */
#include "velto/settings/model/config_save_text.h"

#include "velto/settings/localization/localization.h"

#include <QFileInfo>

#include <cerrno>

namespace velto {
namespace {

// The causes a user meets and can mend, by the system's error number.
constexpr struct {
    int error;
    const char* key;
} causes[] = {
    {ENOSPC, "top.cause_no_space"},    {EDQUOT, "top.cause_no_space"},   {EFBIG, "top.cause_too_large"},
    {EROFS, "top.cause_read_only"},    {EACCES, "top.cause_permission"}, {EPERM, "top.cause_permission"},
    {EWOULDBLOCK, "top.cause_locked"}, {EISDIR, "top.cause_folder"},     {ELOOP, "top.cause_link_loop"},
};

} // namespace

QString configSaveText(const ConfigSaveError& failure, AppLanguage language) {
    const auto text = [language](const char* key) {
        return Localization::string(QString::fromLatin1(key), language);
    };
    QString cause = failure.notRegularFile ? text("top.cause_not_regular") : failure.reason;
    // This runs after the first choice, so a listed error number overrides it: ENOSPC gives the
    // text of "top.cause_no_space", while an unlisted number keeps the cause chosen above.
    for (const auto& [error, key] : causes) {
        if (failure.error == error)
            cause = text(key);
    }
    using Kind = ConfigSaveError::Kind;
    // The arg() calls with two values fill both places in one pass, so a "%2" inside a path is not
    // taken for a placeholder.
    switch (failure.kind) {
    case Kind::folderNotCreated:
        return text("top.save_no_folder").arg(failure.path, cause);
    case Kind::lockNotTaken:
        return text("top.save_no_lock").arg(failure.path, cause);
    case Kind::notWritten:
        // The folder takes the place of the cause here: for "/a/b/c.json" the second value is
        // "/a/b".
        if (failure.error == ENOENT || failure.error == ENOTDIR)
            return text("top.save_folder_missing").arg(failure.path, QFileInfo(failure.path).path());
        return text("top.save_failed").arg(failure.path, cause);
    case Kind::readOnly:
        return text("top.save_read_only").arg(failure.path);
    case Kind::brokenNotKept:
        return text("top.save_broken_not_kept").arg(failure.path, cause);
    case Kind::otherEditReplaced:
        return text("top.save_replaced_other_edit").arg(failure.path, failure.reason);
    }
    return {};
}

} // namespace velto
