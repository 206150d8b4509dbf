#include "velto/clipboard_history/clipboard_controller.h"

#include "base/scheduler.h"
#include "platform/focused_application.h"
#include "velto/clipboard_history/clipboard_monitor.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/pasteboard_content.h"
#include "velto/desktop/clipboard.h"

#include <algorithm>

namespace velto {

ClipboardController::ClipboardController(ClipboardConfig config, ClipboardServices services)
    : config_(std::move(config))
    , services_(std::move(services)) {
    apply();
}

ClipboardController::~ClipboardController() = default;

std::unique_ptr<HistoryStore> ClipboardController::openStore() const {
    return std::make_unique<HistoryStore>(services_.directory, services_.scheduler.clock(), services_.print);
}

void ClipboardController::apply() {
    if (!config_.enabled) {
        monitor_.reset();
        store_.reset();
        return;
    }
    if (!store_)
        store_ = openStore();
    if (!monitor_) {
        monitor_ = std::make_unique<ClipboardMonitor>(
            services_.clipboard, services_.focus, services_.scheduler, services_.defaults,
            [this](const std::optional<QString>& seenKey) { return capture(seenKey); });
        monitor_->check();
    }
}

void ClipboardController::update(const ClipboardConfig& config) {
    const bool limitChanged = config.limit != config_.limit;
    config_ = config;
    apply();
    if (limitChanged && store_)
        store_->trim(config_.limit);
}

std::optional<QString> ClipboardController::focusedBundleId() const {
    const std::optional<ApplicationTarget> application = services_.focus.application();
    return application ? application->bundleId : std::nullopt;
}

std::optional<QString> ClipboardController::capture(const std::optional<QString>& seenKey) {
    if (!store_)
        return std::nullopt;
    const std::optional<PasteboardContent::Captured> captured =
        PasteboardContent::read(services_.clipboard.pasteboard());
    if (!captured)
        return std::nullopt;
    const QString& key = captured->item.hash;
    if (key == seenKey)
        return key;
    const std::optional<QString> app = focusedBundleId();
    const std::vector<QString>& ignored = config_.ignoredApps;
    if (app && std::find(ignored.begin(), ignored.end(), *app) != ignored.end())
        return key;
    store_->record(*captured, app, config_.limit);
    return key;
}

void ClipboardController::recordVoice(const QString& transcript) {
    if (!store_)
        store_ = openStore();
    store_->record(PasteboardContent::voice(transcript), focusedBundleId(), config_.limit);
    HistoryStore::appendVoiceArchive(transcript, services_.scheduler.clock().currentDateTime(),
                                     services_.directory);
}

void ClipboardController::checkPasteboard() {
    if (monitor_)
        monitor_->check();
}

ClipboardHistory::Stats ClipboardController::stats() {
    std::unique_ptr<HistoryStore> temporary = store_ ? nullptr : openStore();
    const HistoryStore& store = store_ ? *store_ : *temporary;
    Stats stats;
    for (const ClipItem& item : store.index().items) {
        ++stats.count;
        stats.bytes += item.bytes;
    }
    return stats;
}

void ClipboardController::clear(bool keepPinned) {
    std::unique_ptr<HistoryStore> temporary = store_ ? nullptr : openStore();
    (store_ ? *store_ : *temporary).clear(keepPinned);
}

} // namespace velto
